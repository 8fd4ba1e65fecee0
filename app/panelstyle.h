#pragma once

#include <QColor>

#include "panelbox.h"

class QWidget;

// Window colour when no skin is in force.
inline const QColor PlainBackground(45, 48, 53);

// The colour behind the panel's windows: the skin's window colour, or the
// plain background without a skin.
QColor PanelBackground();

// Operator warnings (limits, door, messages, alarms) stay red whatever the
// skin: a red that reads at 4.5 : 1 on the panel's background.
QColor WarningRed();
void MakeTextRed(QWidget* widget);
// Back to the skin's text colour.
void MakeTextPlain(QWidget* widget);
// Gives every red text under root the red of the skin now in force.
void RefreshWarningReds(QWidget* root);
