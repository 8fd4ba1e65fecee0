#pragma once

#include <QRect>
#include <QString>

class QDialog;
class QLabel;
class QPushButton;
class QWidget;
class TPictureButton;

// Pieces shared by the manual panels.

// A borderless panel window of 600 by 800 with its caption and font height.
void SetUpPanelWindow(QDialog* window, const QString& name, const QString& caption,
                      int pixelHeight);
// A label with its text centred in the given rectangle, in Tahoma of the
// given height (0: the window's font).
QLabel* MakeCentredLabel(QWidget* parent, const QString& name, const QString& text,
                         const QRect& geometry, int pixelHeight = 0);
// A text button a touch cannot leave focused; its caption uses the whole
// width of the button.
QPushButton* MakeTextButton(QWidget* parent, const QString& name, const QString& caption,
                            const QRect& geometry);
// A picture button of the named list ("ilButtons128", "ilButtons64") and
// picture ("64_exit", ...).
TPictureButton* MakePictureButton(QWidget* parent, const QString& name, const QString& listName,
                                  const QString& picture, const QRect& geometry);
