#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QRect>
#include <QString>

class QWidget;

// One label as drawn on the screen: the colour of its text, the bounding box
// of its glyphs (window coordinates), and the lowest and the median contrast
// of that colour against the pixels behind its glyphs.
struct TDrawnLabel {
  QString name;
  QColor text;
  QRect glyphs;
  double worstContrast = 0;
  double medianContrast = 0;
};

// Measures every visible label that is a direct child of panel: the window is
// grabbed without the panel's labels (what stands behind them) and with each
// label alone; the pixels that change are its glyphs.
QList<TDrawnLabel> MeasureLabels(QWidget* window, QWidget* panel);

// Measures every visible text of a window whatever draws it (labels, buttons,
// check boxes, edit fields, lists, tables, text views): the window is grabbed
// with the widget as it is and with its text made transparent; the pixels that
// change are its glyphs. Widgets without text are left out.
QList<TDrawnLabel> MeasureTexts(QWidget* window);
