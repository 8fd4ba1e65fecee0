/*
 * Keeps warning text red on whatever background the skin gives. Each red widget is marked with a
 * dynamic property. The mark lets a skin change repaint it with a newly computed red, and lets
 * MakeTextPlain undo only what MakeTextRed did.
 */
#include "panelstyle.h"

#include <QWidget>

#include "colourcontrast.h"
#include "skinlayer.h"

namespace {

const char* const WarningProperty = "velmoraWarningRed";

void PaintRed(QWidget* widget) {
  // A style sheet of the widget itself wins over palettes and the skin's
  // application-wide sheet.
  const QColor red = WarningRed();
  widget->setStyleSheet(
      QStringLiteral("color: rgb(%1, %2, %3);").arg(red.red()).arg(red.green()).arg(red.blue()));
}

}  // namespace

QColor PanelBackground() {
  const TSkinLayer& skin = TSkinLayer::Instance();
  return skin.Active ? skin.Colors().window : PlainBackground;
}

QColor WarningRed() {
  return WarningRedOn(PanelBackground());
}

void MakeTextRed(QWidget* widget) {
  widget->setProperty(WarningProperty, true);
  PaintRed(widget);
}

void MakeTextPlain(QWidget* widget) {
  // An unmarked widget keeps its style sheet, which may have been set for another reason.
  if (!widget->property(WarningProperty).toBool()) return;
  widget->setProperty(WarningProperty, false);
  widget->setStyleSheet(QString());
}

void RefreshWarningReds(QWidget* root) {
  // findChildren searches all descendants; call this after the skin changes, since WarningRed
  // reads the skin now in force.
  for (QWidget* widget : root->findChildren<QWidget*>())
    if (widget->property(WarningProperty).toBool()) PaintRed(widget);
}
