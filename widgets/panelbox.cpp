/*
 * Builds a modal critical message box, restyles its text and buttons with fixed Tahoma sizes, runs
 * it to completion and returns the button chosen.
 */
#include "panelbox.h"

#include <QAbstractButton>
#include <QLabel>
#include <QStyle>
#include <algorithm>

#include "tahomafont.h"

QMessageBox::StandardButton ShowPanelError(QWidget* parent, const QString& text,
                                           const QString& details,
                                           QMessageBox::StandardButton button) {
  QMessageBox box(QMessageBox::Critical, QStringLiteral("Velmora"), text, button, parent);
  box.setInformativeText(details);
  box.setIconPixmap(box.style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(64));
  box.setFont(TahomaFont(21, false));
  // When no child has this object name, the main text keeps the 21-pixel box font.
  if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
    // The minimum width is the text advance plus 8, capped at 760. A 500-pixel sentence gets 508,
    // and a longer one wraps within 760.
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
  // For a box built from standard buttons, exec() returns the StandardButton value, hence the
  // cast.
  return QMessageBox::StandardButton(box.exec());
}
