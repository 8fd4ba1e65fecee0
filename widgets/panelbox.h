#pragma once

#include <QMessageBox>

class QWidget;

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
