/*
 * Measures the contrast of text as it is actually painted. The same screen area is grabbed twice,
 * once with the text and once without, and the pixels that differ are taken as glyphs.
 * CompareGlyphs turns such a pair of images into a text colour, a glyph box and contrast figures
 * from ContrastRatio. MeasureTexts hides text by making it transparent through the widget's style
 * sheet, while MeasureLabels hides whole labels and shows them one at a time.
 */
#include "screencontrast.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>
#include <algorithm>
#include <optional>

#include "colourcontrast.h"
#include "drawgrid.h"

namespace {

// This is the largest per-channel difference, ignoring alpha: (10,200,30) against (40,190,30)
// gives 30.
int ChannelDistance(QRgb a, QRgb b) {
  return qMax(qAbs(qRed(a) - qRed(b)),
              qMax(qAbs(qGreen(a) - qGreen(b)), qAbs(qBlue(a) - qBlue(b))));
}

// Glyphs are the pixels that differ between drawn and behind (both of box's
// size, box in window coordinates); null when nothing differs. The text colour
// is that of the pixel that changed most; with perBackground, each background
// colour has its own text colour (a selected row's text differs from the
// others'), the pixel that changed most on that background.
std::optional<TDrawnLabel> CompareGlyphs(const QString& name, const QImage& drawn,
                                         const QImage& behind, const QRect& box,
                                         bool perBackground = false) {
  int strongest = 0;
  QRgb text = 0;
  QHash<QRgb, QPair<int, QRgb>> textOn;  // background: strongest change, its colour
  for (int y = 0; y < drawn.height(); ++y) {
    const auto* with = reinterpret_cast<const QRgb*>(drawn.constScanLine(y));
    const auto* without = reinterpret_cast<const QRgb*>(behind.constScanLine(y));
    for (int x = 0; x < drawn.width(); ++x) {
      const int distance = ChannelDistance(with[x], without[x]);
      if (distance > strongest) {
        strongest = distance;
        text = with[x];
      }
      if (!perBackground) continue;
      // Indexing inserts an empty entry, so every background colour seen gets one, holding the
      // strongest change found on it.
      auto& onThis = textOn[without[x]];
      if (distance > onThis.first) onThis = {distance, with[x]};
    }
  }
  if (strongest == 0) return std::nullopt;
  // Both contrast fields are always replaced below, since a run with no contrasts returns null
  // instead.
  TDrawnLabel result{name, QColor(text), QRect(), 21.0, 21.0};
  QHash<QRgb, double> contrastOf;
  QList<double> contrasts;
  for (int y = 0; y < drawn.height(); ++y) {
    const auto* with = reinterpret_cast<const QRgb*>(drawn.constScanLine(y));
    const auto* without = reinterpret_cast<const QRgb*>(behind.constScanLine(y));
    for (int x = 0; x < drawn.width(); ++x) {
      // Only pixels that differ by at least 16 in some channel count as glyphs, so a faint change
      // neither widens the box nor joins the contrasts. When every change is that faint, the list
      // stays empty and the result is null.
      if (ChannelDistance(with[x], without[x]) < 16) continue;
      result.glyphs |= QRect(box.left() + x, box.top() + y, 1, 1);
      // Contrast is worked out once per background colour. With perBackground set, the first pass
      // has stored a text colour for it, since this pixel changed.
      auto known = contrastOf.find(without[x]);
      if (known == contrastOf.end()) {
        const QColor ink = perBackground ? QColor(textOn.value(without[x]).second) : result.text;
        known = contrastOf.insert(without[x], ContrastRatio(ink, QColor(without[x])));
      }
      // There is one entry per glyph pixel, so the median weighs each background by the area of
      // glyphs on it.
      contrasts << known.value();
    }
  }
  if (contrasts.isEmpty()) return std::nullopt;
  std::sort(contrasts.begin(), contrasts.end());
  result.worstContrast = contrasts.first();
  // This is the upper middle for an even count: four values give index 2, the third smallest.
  result.medianContrast = contrasts[contrasts.size() / 2];
  return result;
}

bool ShowsText(QWidget* widget) {
  if (auto* label = qobject_cast<QLabel*>(widget)) return !label->text().isEmpty();
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) return !button->text().isEmpty();
  if (auto* edit = qobject_cast<QLineEdit*>(widget))
    return !edit->text().isEmpty() || !edit->placeholderText().isEmpty();
  if (auto* combo = qobject_cast<QComboBox*>(widget)) return !combo->currentText().isEmpty();
  if (auto* plain = qobject_cast<QPlainTextEdit*>(widget)) return !plain->document()->isEmpty();
  if (auto* rich = qobject_cast<QTextEdit*>(widget)) return !rich->document()->isEmpty();
  // An item view counts only when it has a model with rows under its root.
  if (auto* view = qobject_cast<QAbstractItemView*>(widget))
    return view->model() && view->model()->rowCount(view->rootIndex()) > 0;
  if (auto* grid = dynamic_cast<TDrawGrid*>(widget)) return grid->RowCount() > 0;
  return false;
}

// The widget's text, and only its text, drawn transparent.
QString WithoutText(const QString& sheet) {
  const QString hidden = QStringLiteral("color: transparent; selection-color: transparent;");
  // A sheet with rules of its own gets a catch-all rule appended. A bare list of declarations is
  // wrapped into one rule with the hiding colours added after it.
  if (sheet.contains(u'{')) return sheet + QStringLiteral("\n* { ") + hidden + QStringLiteral(" }");
  return QStringLiteral("* { ") + sheet + (sheet.trimmed().isEmpty() ? "" : "; ") + hidden +
         QStringLiteral(" }");
}

}  // namespace

QList<TDrawnLabel> MeasureTexts(QWidget* window) {
  QList<TDrawnLabel> measured;
  for (QWidget* widget : window->findChildren<QWidget*>()) {
    // Skips hidden widgets, widgets inside other top-level windows such as dialogs parented here,
    // and widgets with nothing to write.
    if (!widget->isVisibleTo(window) || widget->window() != window || !ShowsText(widget)) continue;
    const QRect box = QRect(widget->mapTo(window, QPoint(0, 0)), widget->size()) & window->rect();
    if (box.isEmpty()) continue;
    const QImage drawn = window->grab(box).toImage().convertToFormat(QImage::Format_RGB32);
    const QString sheet = widget->styleSheet();
    // The style sheet is swapped only for the second grab and restored at once, so the window is
    // left as it was.
    widget->setStyleSheet(WithoutText(sheet));
    const QImage behind = window->grab(box).toImage().convertToFormat(QImage::Format_RGB32);
    widget->setStyleSheet(sheet);
    QString name = widget->objectName();
    if (name.isEmpty()) name = QString::fromLatin1(widget->metaObject()->className());
    if (auto result = CompareGlyphs(window->objectName() + u'.' + name, drawn, behind, box, true))
      measured << *result;
  }
  return measured;
}

QList<TDrawnLabel> MeasureLabels(QWidget* window, QWidget* panel) {
  QList<QLabel*> labels;
  for (QLabel* label : panel->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
    if (label->isVisible() && !label->text().isEmpty()) labels << label;
  const QRect area(panel->mapTo(window, QPoint(0, 0)), panel->size());

  // All labels are hidden together, so the background image is free of every label, not just the
  // one being measured.
  for (QLabel* label : labels) label->hide();
  const QImage behind = window->grab(area).toImage().convertToFormat(QImage::Format_RGB32);

  QList<TDrawnLabel> measured;
  for (QLabel* label : labels) {
    // Label geometry is in the panel's coordinates, the same as the background image, since only
    // direct children of the panel are taken. Grabbing from the window needs the box moved to
    // window coordinates.
    const QRect box = label->geometry() & behind.rect();
    if (box.isEmpty()) continue;
    label->show();
    const QImage drawn = window->grab(box.translated(area.topLeft()))
                             .toImage()
                             .convertToFormat(QImage::Format_RGB32);
    label->hide();
    if (auto result = CompareGlyphs(label->objectName(), drawn, behind.copy(box),
                                    box.translated(area.topLeft())))
      measured << *result;
  }
  // Only the labels that were visible at the start are shown again.
  for (QLabel* label : labels) label->show();
  return measured;
}
