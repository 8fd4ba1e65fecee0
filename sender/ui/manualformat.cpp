/*
 * Rounds and formats the numbers of the manual panels, and reads controller settings as numbers,
 * reporting why a setting cannot be used instead of returning a made-up value.
 */
#include "manualformat.h"

#include <climits>
#include <cmath>

#include "cnc.h"
#include "textutil.h"

double RoundHalfEven(double value) {
  const double rounded = std::round(value);  // halves away from zero
  // Exact halves are rounded as a half of the value, then doubled: -2.5 gives round(-1.25) = -1,
  // so -2.
  if (std::abs(value - std::trunc(value)) == 0.5) return 2.0 * std::round(value / 2.0);
  return rounded;
}

int RoundHalfEvenToInt(double value) {
  if (std::isnan(value)) return 0;
  // Clamped before the cast, so values beyond the int range give INT_MIN or INT_MAX instead of
  // overflowing.
  return int(qBound(double(INT_MIN), RoundHalfEven(value), double(INT_MAX)));
}

QString FormatJogStep(double step) {
  return FloatToStrC(step, 2);
}

QString FormatJogFeed(double feed, int percent) {
  return QStringLiteral("Feed: %1 mm/min (%2%)").arg(FloatToStrC(feed, 1)).arg(percent);
}

QString FormatSpindleSpeedLine(int rpm) {
  return QStringLiteral("Speed %1 RPM").arg(rpm);
}

QString FormatOverrideHeading(const QString& what, double percent) {
  return QStringLiteral("%1 override %2%").arg(what).arg(RoundHalfEvenToInt(percent));
}

TSettingNumber ReadSettingNumber(const TCNC* cnc, const QString& number) {
  TSettingNumber result;
  const QString text = cnc ? cnc->GetSettingValue(number) : QString();
  // A missing controller and blank text both count as not read yet.
  if (text.trimmed().isEmpty()) {
    result.Problem = QStringLiteral("setting $%1 not read yet").arg(number);
    return result;
  }
  try {
    result.Value = StrToFloatC(text);
  } catch (const TConversionError&) {
    result.Problem = QStringLiteral("setting $%1 is \"%2\", not a number").arg(number, text);
    return result;
  }
  // Infinite, NaN and negative values are refused; Known is set only after every check has passed.
  if (!std::isfinite(result.Value) || result.Value < 0) {
    result.Problem = QStringLiteral("setting $%1 is %2, not a usable value").arg(number, text);
    return result;
  }
  result.Known = true;
  return result;
}
