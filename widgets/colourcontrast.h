#pragma once

#include <QColor>

// Legibility of text colours, as the WCAG 2 guidelines measure it.

// Relative luminance of an sRGB colour: 0 for black, 1 for white.
double RelativeLuminance(const QColor& colour);
// Contrast ratio of two colours, 1 (same luminance) to 21 (black on white).
// Body text wants 4.5 or more.
double ContrastRatio(const QColor& a, const QColor& b);

// White or near black, whichever stands out more on background.
QColor InkOn(const QColor& background);

// A red for warnings on background: the most saturated red that still
// reaches 4.5 : 1 there, lightened towards pink on dark backgrounds and
// darkened on light ones.
QColor WarningRedOn(const QColor& background);
