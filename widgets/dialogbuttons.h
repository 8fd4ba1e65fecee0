#pragma once

#include <QString>

class QPushButton;
class QWidget;

// Buttons of the mask and boolean dialogs. Neither takes the keyboard focus
// nor answers Enter on its own, so a touch is the only way to press them.

// A push button that stays down when touched and up when touched again; the
// skin draws it highlighted while down. Its caption is Tahoma pixelHeight.
QPushButton* MakeToggleButton(QWidget* parent, const QString& name, int pixelHeight);

// A plain push button with its caption in Tahoma 24 px bold.
QPushButton* MakeDialogButton(QWidget* parent, const QString& name, const QString& caption);
