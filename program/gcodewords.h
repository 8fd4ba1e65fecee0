#pragma once

#include <array>
#include <cstddef>
#include <string_view>

// The words of one program line as the controller reads them: comments go
// (a bracket comment up to its ")", what follows it counts; ";" to the end),
// the characters the controller drops go (spaces, tabs, "/"), small letters
// count as capitals, and every word is a letter followed by a number (sign,
// digits, at most one point).
struct TGCodeWords {
  struct TWord {
    char Letter;
    double Value;
  };
  static constexpr size_t MaxWords = 40;
  static constexpr size_t MaxCleaned = 255;

  std::array<TWord, MaxWords> Words;
  size_t Count = 0;
  // The cleaned text holds an upper-case "T": the sender treats the line as a
  // tool change (small letters are not upper-cased for this test).
  bool ToolLine = false;
  // The cleaned text (spaces removed, letters as in the file), for the tool
  // number of a tool line.
  std::array<char, MaxCleaned> Cleaned;
  size_t CleanedLength = 0;

  // False when the line is not a sequence of such words (a letter without a
  // number, a stray character, more words than MaxWords or a cleaned text
  // longer than MaxCleaned). An empty line parses to no words.
  bool Parse(std::string_view text);
  std::string_view CleanedText() const { return {Cleaned.data(), CleanedLength}; }
};

// The G or M code of a word's value in tenths: 91.1 gives 911, 2 gives 20.
inline int CodeTenths(double value) {
  return int(value * 10.0 + (value < 0 ? -0.5 : 0.5));
}

// Seconds a cleaned line dwells: the P word of a line that holds the word
// G4 (G04, G4.0); 0 for every other line and for a line that is no
// sequence of words.
double DwellSeconds(std::string_view cleaned);
