#include "panelstyle.h"

#include <QAbstractButton>
#include <QLabel>
#include <QStyle>
#include <QWidget>

#include "colourcontrast.h"
#include "skinlayer.h"
#include "tahomafont.h"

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
  if (!widget->property(WarningProperty).toBool()) return;
  widget->setProperty(WarningProperty, false);
  widget->setStyleSheet(QString());
}

void RefreshWarningReds(QWidget* root) {
  for (QWidget* widget : root->findChildren<QWidget*>())
    if (widget->property(WarningProperty).toBool()) PaintRed(widget);
}

QMessageBox::StandardButton ShowPanelError(QWidget* parent, const QString& text,
                                           const QString& details,
                                           QMessageBox::StandardButton button) {
  QMessageBox box(QMessageBox::Critical, QStringLiteral("Velmora"), text, button, parent);
  box.setInformativeText(details);
  box.setIconPixmap(box.style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(64));
  box.setFont(TahomaFont(21, false));
  if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
    label->setFont(TahomaFont(PanelBoxTextPixels, false));
    // Wide enough for a sentence on one line; the box would wrap it at
    // a width made for small fonts.
    label->setMinimumWidth(
        std::min(label->fontMetrics().horizontalAdvance(text) + 8, PanelBoxTextWidth));
  }
  for (QAbstractButton* shown : box.buttons()) {
    shown->setFont(TahomaFont(28, true));
    shown->setMinimumSize(PanelBoxButtonWidth, PanelBoxButtonHeight);
  }
  return QMessageBox::StandardButton(box.exec());
}
