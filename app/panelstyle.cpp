#include "panelstyle.h"

#include <QWidget>

void MakeTextRed(QWidget* widget) {
  // A style sheet of the widget itself wins over palettes and the skin's
  // application-wide sheet.
  widget->setStyleSheet(QStringLiteral("color: rgb(%1, %2, %3);")
                            .arg(WarningRed.red())
                            .arg(WarningRed.green())
                            .arg(WarningRed.blue()));
}
