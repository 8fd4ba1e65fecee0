#pragma once

#include <QColor>

class QWidget;

// Operator warnings (limits, door, messages, alarms) stay this red whatever
// the skin paints around them.
inline const QColor WarningRed(230, 30, 30);
void MakeTextRed(QWidget* widget);

// Window colour when no skin is in force.
inline const QColor PlainBackground(45, 48, 53);
