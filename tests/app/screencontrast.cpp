#include "screencontrast.h"

#include <QLabel>
#include <QWidget>
#include <algorithm>

#include "colourcontrast.h"

namespace {

int ChannelDistance(QRgb a, QRgb b) {
  return qMax(qAbs(qRed(a) - qRed(b)),
              qMax(qAbs(qGreen(a) - qGreen(b)), qAbs(qBlue(a) - qBlue(b))));
}

}  // namespace

QList<TDrawnLabel> MeasureLabels(QWidget* window, QWidget* panel) {
  QList<QLabel*> labels;
  for (QLabel* label : panel->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
    if (label->isVisible() && !label->text().isEmpty()) labels << label;
  const QRect area(panel->mapTo(window, QPoint(0, 0)), panel->size());

  for (QLabel* label : labels) label->hide();
  const QImage behind = window->grab(area).toImage().convertToFormat(QImage::Format_RGB32);

  QList<TDrawnLabel> measured;
  for (QLabel* label : labels) {
    const QRect box = label->geometry() & behind.rect();
    if (box.isEmpty()) continue;
    label->show();
    // Only the label's own rectangle changes; the rest is taken from behind.
    QImage drawn = behind;
    const QImage labelArea = window->grab(box.translated(area.topLeft()))
                                 .toImage()
                                 .convertToFormat(QImage::Format_RGB32);
    label->hide();
    for (int y = 0; y < labelArea.height(); ++y)
      for (int x = 0; x < labelArea.width(); ++x)
        drawn.setPixel(box.left() + x, box.top() + y, labelArea.pixel(x, y));
    // The pixel that changed most is fully covered by a glyph: its colour is
    // the text colour. Every pixel that changed noticeably is glyph.
    int strongest = 0;
    QRgb text = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
      for (int x = box.left(); x <= box.right(); ++x) {
        const int distance = ChannelDistance(drawn.pixel(x, y), behind.pixel(x, y));
        if (distance > strongest) {
          strongest = distance;
          text = drawn.pixel(x, y);
        }
      }
    TDrawnLabel result{label->objectName(), QColor(text), QRect(), 21.0, 21.0};
    QList<double> contrasts;
    for (int y = box.top(); y <= box.bottom(); ++y)
      for (int x = box.left(); x <= box.right(); ++x) {
        if (ChannelDistance(drawn.pixel(x, y), behind.pixel(x, y)) < 16) continue;
        result.glyphs |= QRect(x, y, 1, 1);
        contrasts << ContrastRatio(result.text, QColor(behind.pixel(x, y)));
      }
    if (!contrasts.isEmpty()) {
      std::sort(contrasts.begin(), contrasts.end());
      result.worstContrast = contrasts.first();
      result.medianContrast = contrasts[contrasts.size() / 2];
    }
    result.glyphs.translate(area.topLeft());
    if (strongest > 0) measured << result;
  }
  for (QLabel* label : labels) label->show();
  return measured;
}
