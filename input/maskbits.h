#pragma once

#include <QString>

// Conversions between a setting's mask value and its eight bit characters.

// Eight characters "1" or "0", bit 7 first. Higher bits are dropped; a
// negative number gives the bits of its two's complement (-1: "11111111").
QString NumberToBits(long long number);

// Reads "1" and "0" from the left, the first character standing for bit
// (length - 1); the first other character ends the reading.
long long BitsToNumber(const QString& bits);

// A decimal integer text (optional sign, digits, blanks around) reduced to
// its low eight bits, of any length. False when the text is not one.
bool ReadMaskValue(const QString& text, int& lowByte);
