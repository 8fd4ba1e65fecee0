/*
 * Three free functions with no shared state convert a mask between its number, its bit text and
 * decimal text; for any value 0 to 255, NumberToBits then BitsToNumber gives the number back.
 */
#include "maskbits.h"

QString NumberToBits(long long number) {
  QString bits;
  for (int bit = 0; bit < 8; ++bit) bits.prepend((number >> bit) & 1 ? u'1' : u'0');
  return bits;
}

long long BitsToNumber(const QString& bits) {
  long long number = 0;
  const qsizetype length = bits.size();
  for (qsizetype position = 1; position <= length; ++position) {
    const QChar character = bits[position - 1];
    const qsizetype bit = length - position;
    if (character == u'1') {
      // Positions from 63 up are passed over so the shift stays within long long: "1" followed by
      // 70 zeros reads as 0.
      if (bit < 63) number |= 1LL << bit;
    } else if (character != u'0') {
      break;
    }
  }
  return number;
}

bool ReadMaskValue(const QString& text, int& lowByte) {
  const QString value = text.trimmed();
  qsizetype start = 0;
  const bool negative = value.startsWith(u'-');
  if (negative || value.startsWith(u'+')) start = 1;
  if (start == value.size()) return false;
  // Only the value modulo 256 matters, so a number of any length is read.
  int modulo = 0;
  for (qsizetype i = start; i < value.size(); ++i) {
    if (value[i] < u'0' || value[i] > u'9') return false;
    modulo = (modulo * 10 + (value[i].unicode() - u'0')) % 256;
  }
  // "-1" leaves modulo 1 and gives 255; for "-256" modulo is 0 and the outer % keeps the result at
  // 0, not 256.
  lowByte = negative ? (256 - modulo) % 256 : modulo;
  return true;
}
