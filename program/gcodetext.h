#pragma once

#include <cstddef>
#include <string_view>

// How the controller reads the characters of a line, shared by every reader
// of program text in the panel (cleaning, the tool-line rule, the words).

// The controller drops these characters wherever they come: spaces, tabs and
// other control characters, and "/" (block delete, which it does not carry
// out).
inline bool DroppedByController(unsigned char c) {
  return c <= ' ' || c == '/';
}

// Calls keep(i) for the index of every character of text outside its
// comments: "(" up to the next ")" (what follows it counts), and ";" to the
// end of the line.
template <class Keep>
void ForEachOutsideComments(std::string_view text, Keep keep) {
  bool inBrackets = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inBrackets) {
      if (c == ')') inBrackets = false;
    } else if (c == '(') {
      inBrackets = true;
    } else if (c == ';') {
      return;
    } else {
      keep(i);
    }
  }
}

// Reads a number as the controller does: optional sign, digits with at most
// one point, at least one digit. Advances pos past it; false when there is
// no number at pos.
bool ReadControllerNumber(std::string_view text, size_t& pos, double& value);
