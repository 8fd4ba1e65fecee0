/*
 * Splits a line into letter-number words in two passes. The first pass copies the text outside
 * comments, without spaces, into Cleaned and notes an upper-case "T". The second pass removes the
 * characters the controller drops, upper-cases letters, and pairs each letter with the number
 * ReadControllerNumber reads after it. DwellSeconds uses Parse to find the P value of a G4 line.
 */
#include "gcodewords.h"

#include "gcodetext.h"

namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

bool ReadControllerNumber(std::string_view text, size_t& pos, double& value) {
  const size_t length = text.size();
  bool negative = false;
  // A sign is consumed even when no digit follows; the digit count then makes the read fail.
  if (pos < length && (text[pos] == '-' || text[pos] == '+')) negative = text[pos++] == '-';
  unsigned long long whole = 0;
  double fraction = 0, scale = 1;
  int digits = 0;
  bool point = false;
  for (; pos < length; ++pos) {
    const char c = text[pos];
    if (IsDigit(c)) {
      ++digits;
      if (point) {
        scale *= 0.1;
        // Each digit after the point adds a tenth of the previous one's weight: "12.5" gives 12 +
        // 0.5.
        fraction += (c - '0') * scale;
      } else if (whole < 100000000000000000ULL) {
        whole = whole * 10 + unsigned(c - '0');
      } else {
        return false;  // far beyond any coordinate
      }
    } else if (c == '.' && !point) {
      // A second point ends the number: "X1.2.3" reads 1.2, and the "." then fails Parse as no
      // letter.
      point = true;
    } else {
      break;
    }
  }
  if (digits == 0) return false;
  value = double(whole) + fraction;
  if (negative) value = -value;
  return true;
}

bool TGCodeWords::Parse(std::string_view text) {
  Count = 0;
  ToolLine = false;
  CleanedLength = 0;
  bool tooLong = false;
  ForEachOutsideComments(text, [&](size_t i) {
    const char c = text[i];
    if (c == ' ') return;
    if (CleanedLength == MaxCleaned) {
      // Once Cleaned is full, later characters only mark the line too long.
      tooLong = true;
      return;
    }
    Cleaned[CleanedLength++] = c;
    if (c == 'T') ToolLine = true;
  });
  if (tooLong) return false;
  if (CleanedLength == 1 && Cleaned[0] == '%') CleanedLength = 0;  // a program's start or end mark
  std::array<char, MaxCleaned> letters;
  size_t length = 0;
  for (size_t i = 0; i < CleanedLength; ++i) {
    char c = Cleaned[i];
    if (DroppedByController(static_cast<unsigned char>(c))) continue;
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    letters[length++] = c;
  }
  size_t pos = 0;
  while (pos < length) {
    const char letter = letters[pos++];
    // Each word must begin with a letter; a digit or symbol here, or a 41st word, fails the whole
    // line.
    if (letter < 'A' || letter > 'Z' || Count == MaxWords) return false;
    double value = 0;
    if (!ReadControllerNumber({letters.data(), length}, pos, value)) return false;
    Words[Count++] = {letter, value};
  }
  return true;
}

double DwellSeconds(std::string_view cleaned) {
  TGCodeWords words;
  if (!words.Parse(cleaned)) return 0;
  bool dwell = false;
  double seconds = 0;
  for (size_t i = 0; i < words.Count; ++i) {
    const TGCodeWords::TWord& word = words.Words[i];
    // CodeTenths maps G4, G04 and G4.0 to 40; G4.1 gives 41 and is no dwell.
    if (word.Letter == 'G' && CodeTenths(word.Value) == 40) dwell = true;
    if (word.Letter == 'P') seconds = word.Value;
  }
  // A P without G4, or a P of zero or below, gives no dwell.
  return dwell && seconds > 0 ? seconds : 0;
}
