#include "colourcontrast.h"

#include <cmath>

namespace {

double Linear(int channel) {
  const double c = channel / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// A little above 4.5 so that rounding in a skin's colour offsets does not
// drop a warning below it.
constexpr double WarningContrast = 4.6;

}  // namespace

double RelativeLuminance(const QColor& colour) {
  const QColor rgb = colour.toRgb();
  return 0.2126 * Linear(rgb.red()) + 0.7152 * Linear(rgb.green()) + 0.0722 * Linear(rgb.blue());
}

double ContrastRatio(const QColor& a, const QColor& b) {
  const double la = RelativeLuminance(a), lb = RelativeLuminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor InkOn(const QColor& background) {
  const QColor white(255, 255, 255), black(24, 24, 24);
  return ContrastRatio(white, background) >= ContrastRatio(black, background) ? white : black;
}

QColor WarningRedOn(const QColor& background) {
  // Pure red has a luminance of 0.21: on dark grounds it needs lightening,
  // on light grounds darkening. Less blue than green keeps the light red
  // from turning pink.
  const bool darkGround = RelativeLuminance(background) < 0.18;
  if (darkGround) {
    for (int light = 0; light <= 255; ++light) {
      const QColor red(255, light, light * 3 / 4);
      if (ContrastRatio(red, background) >= WarningContrast) return red;
    }
    return QColor(255, 255, 255);
  }
  for (int level = 255; level >= 0; --level) {
    const QColor red(level, 0, 0);
    if (ContrastRatio(red, background) >= WarningContrast) return red;
  }
  return QColor(0, 0, 0);
}
