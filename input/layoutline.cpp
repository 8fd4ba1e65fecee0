/*
 * Splits keyboard layout lines by their "|" fields into TLayoutLine values, and formats lists of
 * line numbers for messages. ParseLayoutLine accepts a line as a header or a key only after
 * ReadLayoutNumber has read every number field and each number lies in its range.
 */
#include "layoutline.h"

#include <QStringList>

#include "textutil.h"

namespace {

const QString kLayoutHeader = QStringLiteral("Layout");
constexpr int kLanguages = 16;

QString Field(const QString& line, int index) {
  return ExtractField(u'|', line, index);
}

}  // namespace

bool ReadLayoutNumber(const QString& field, int& value) {
  qsizetype start = 0;
  if (field.startsWith(u'-') || field.startsWith(u'+')) start = 1;
  // A bare sign or more than nine digits is refused, so toInt cannot overflow an int: 999999999
  // still fits.
  if (start == field.size() || field.size() - start > 9) return false;
  for (qsizetype i = start; i < field.size(); ++i)
    if (field[i] < u'0' || field[i] > u'9') return false;
  value = field.toInt();
  return true;
}

TLayoutLine ParseLayoutLine(const QString& line) {
  TLayoutLine parsed;
  const QString first = Field(line, 1);
  parsed.Label = first;
  // The line stays ltMalformed, but Label is still set to the first field.
  if (first.isEmpty()) return parsed;
  if (first == kLayoutHeader) {
    if (ReadLayoutNumber(Field(line, 2), parsed.Language) &&
        ReadLayoutNumber(Field(line, 3), parsed.Shift) && parsed.Language >= 0 &&
        parsed.Language < kLanguages && parsed.Shift >= 0)
      parsed.Type = TLayoutLine::ltHeader;
    // A first field of "Layout" is never read as a key, even when the other fields would make a
    // valid key.
    return parsed;
  }
  if (ReadLayoutNumber(Field(line, 2), parsed.Column) &&
      ReadLayoutNumber(Field(line, 3), parsed.Row) &&
      ReadLayoutNumber(Field(line, 4), parsed.Width) && parsed.Column >= 0 && parsed.Row >= 0 &&
      parsed.Width >= 1)
    parsed.Type = TLayoutLine::ltKey;
  return parsed;
}

QString LineNumberList(const QList<int>& numbers) {
  QStringList parts;
  for (qsizetype i = 0; i < numbers.size();) {
    qsizetype last = i;
    while (last + 1 < numbers.size() && numbers[last + 1] == numbers[last] + 1) ++last;
    parts << (last == i ? QString::number(numbers[i])
                        : QStringLiteral("%1-%2").arg(numbers[i]).arg(numbers[last]));
    i = last + 1;
  }
  return parts.join(QStringLiteral(", "));
}
