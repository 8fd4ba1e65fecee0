/*
 * Converts the number after "T" to an int, rejecting any value an int cannot hold.
 */
#include "toolnumber.h"

#include <cmath>
#include <limits>

#include "textutil.h"

int ToolNumber(const QString& text) {
  const double value = std::trunc(NumberAfter(text, u'T'));
  // The negated test also throws on NaN.
  if (!(std::fabs(value) <= double(std::numeric_limits<int>::max()))) throw TConversionError(text);
  return int(value);
}
