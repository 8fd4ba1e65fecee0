#pragma once

#include <QString>

class TCNC;

// Numbers and texts of the manual panels, with a point as decimal separator
// whatever the locale.

// Rounded to the nearest whole number, halves to the even one (999.5 gives
// 1000, 998.5 gives 998).
double RoundHalfEven(double value);
// The same as an int, kept inside the int range; NaN gives 0.
int RoundHalfEvenToInt(double value);

// "%.2f": the jog step as the step button shows it (0.01, 0.10, 1.00).
QString FormatJogStep(double step);
// "Feed: %.1f mm/min (%d%%)".
QString FormatJogFeed(double feed, int percent);
// "Speed %d RPM".
QString FormatSpindleSpeedLine(int rpm);
// "<what> override %d%%" with the percentage rounded halves to even, e.g.
// FormatOverrideHeading("Feed", 110) gives "Feed override 110%".
QString FormatOverrideHeading(const QString& what, double percent);

// A controller setting read as a decimal number: Known with its Value, or
// not known with Problem saying why ("setting $25 not read yet", "setting
// $25 is "abc", not a number").
struct TSettingNumber {
  bool Known = false;
  double Value = 0;
  QString Problem;
};
TSettingNumber ReadSettingNumber(const TCNC* cnc, const QString& number);
