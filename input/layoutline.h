#pragma once

#include <QList>
#include <QString>

// One line of a keyboard layout file, taken apart by its "|" fields.
//   header: Layout|language|shift level|
//   key:    label|column|row|width|
struct TLayoutLine {
  enum TType { ltHeader, ltKey, ltMalformed };

  TType Type = ltMalformed;
  QString Label;     // field 1: the key's label, or "Layout"
  int Language = 0;  // header, 0 to 15
  int Shift = 0;     // header, 0 or more
  int Column = 0;    // key, 0 or more
  int Row = 0;       // key, 0 or more
  int Width = 0;     // key, 1 or more
};

// A line that is blank, has an empty label, a number field that is not a
// decimal integer or a number outside its range is ltMalformed.
TLayoutLine ParseLayoutLine(const QString& line);

// A plain decimal integer with an optional sign ("01" is 1); false otherwise.
bool ReadLayoutNumber(const QString& field, int& value);

// Sorted line numbers as a short list with ranges: "3, 7-9, 12".
QString LineNumberList(const QList<int>& numbers);
