#pragma once

#include <QString>

// One controller setting as the description file describes it, with the
// value the controller reported (or the editor set).
class TCNCSetting {
 public:
  TCNCSetting() = default;
  // A description line Number|Name|Kind|BitLabels|Value; missing fields are
  // empty, BitLabels is read only when Kind is exactly "mask".
  explicit TCNCSetting(const QString& line);

  QString Number;
  QString Name;
  QString Kind;       // "mask", "boolean", or the unit of a number
  QString BitLabels;  // eight names separated by ",", highest bit first
  QString Value;
  // The value of the description line: what Value starts from again when
  // the link starts over with a controller that has not told its own.
  QString DescribedValue;

  bool IsMask() const { return Kind == QLatin1String("mask"); }
  bool IsBoolean() const { return Kind == QLatin1String("boolean"); }
  // The name of bit 0 (lowest) to 7; empty when not described.
  QString BitLabel(int bit) const;
};
