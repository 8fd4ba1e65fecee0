#pragma once

#include <QColor>
#include <QMessageBox>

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

// An error box in the panel's own style: large text for arm's length,
// buttons big enough for a gloved finger. details, when given, go in
// smaller text below. Returns the button touched.
QMessageBox::StandardButton ShowPanelError(QWidget* parent, const QString& text,
                                           const QString& details = QString(),
                                           QMessageBox::StandardButton button = QMessageBox::Ok);
// Sizes of those boxes.
inline constexpr int PanelBoxTextPixels = 43;
inline constexpr int PanelBoxTextWidth = 760;
inline constexpr int PanelBoxButtonWidth = 160;
inline constexpr int PanelBoxButtonHeight = 80;
