#include "screencontrast.h"

#include <QHash>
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
    const QImage drawn = window->grab(box.translated(area.topLeft()))
                             .toImage()
                             .convertToFormat(QImage::Format_RGB32);
    label->hide();
    auto drawnAt = [&](int x, int y) {
      return reinterpret_cast<const QRgb*>(drawn.constScanLine(y - box.top()))[x - box.left()];
    };
    auto behindAt = [&](int x, int y) {
      return reinterpret_cast<const QRgb*>(behind.constScanLine(y))[x];
    };
    // The pixel that changed most is fully covered by a glyph: its colour is
    // the text colour. Every pixel that changed noticeably is glyph.
    int strongest = 0;
    QRgb text = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
      for (int x = box.left(); x <= box.right(); ++x) {
        const int distance = ChannelDistance(drawnAt(x, y), behindAt(x, y));
        if (distance > strongest) {
          strongest = distance;
          text = drawnAt(x, y);
        }
      }
    if (strongest == 0) continue;
    TDrawnLabel result{label->objectName(), QColor(text), QRect(), 21.0, 21.0};
    QHash<QRgb, double> contrastOf;
    QList<double> contrasts;
    for (int y = box.top(); y <= box.bottom(); ++y)
      for (int x = box.left(); x <= box.right(); ++x) {
        const QRgb ground = behindAt(x, y);
        if (ChannelDistance(drawnAt(x, y), ground) < 16) continue;
        result.glyphs |= QRect(x, y, 1, 1);
        auto known = contrastOf.find(ground);
        if (known == contrastOf.end())
          known = contrastOf.insert(ground, ContrastRatio(result.text, QColor(ground)));
        contrasts << known.value();
      }
    std::sort(contrasts.begin(), contrasts.end());
    result.worstContrast = contrasts.first();
    result.medianContrast = contrasts[contrasts.size() / 2];
    result.glyphs.translate(area.topLeft());
    measured << result;
  }
  for (QLabel* label : labels) label->show();
  return measured;
}
