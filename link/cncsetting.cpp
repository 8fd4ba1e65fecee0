/*
 * Builds a setting from a pipe-separated description line and looks up the names of a mask's bits.
 */
#include "cncsetting.h"

#include "textutil.h"

TCNCSetting::TCNCSetting(const QString& line)
    : Number(ExtractField(u'|', line, 1)),
      Name(ExtractField(u'|', line, 2)),
      Kind(ExtractField(u'|', line, 3)),
      Value(ExtractField(u'|', line, 5)),
      DescribedValue(Value) {
  if (IsMask()) BitLabels = ExtractField(u'|', line, 4);
}

QString TCNCSetting::BitLabel(int bit) const {
  if (bit < 0 || bit > 7) return QString();
  // Labels run highest bit first, so bit 7 is the first field and bit 0 the eighth.
  return ExtractField(u',', BitLabels, 8 - bit);
}
