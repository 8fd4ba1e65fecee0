#pragma once

#include <QDialog>
#include <QRect>
#include <QSize>
#include <memory>

#include "simplekeyboard.h"

class QKeyEvent;
class QLineEdit;
class QPushButton;
class TPromptLabel;

// Where an input dialog puts its prompt, value field and keyboard.
struct TKeyboardDialogDesign {
  QString Name;
  QString Caption;  // the prompt before any caller sets one
  QSize ClientSize;
  QRect PromptRect;
  QRect ValueRect;
  QRect KeyboardRect;
  int KeyPixels;  // font height of the keys
  QString LayoutFile;
  int Columns;
  int Rows;
};

// A modal dialog that asks one value: the prompt (the window title), a large
// value field and an on-screen keyboard. The value field keeps the keyboard
// focus and shows its caret all the time; every key, touched on the screen or
// pressed on a physical keyboard, goes through the dialog's own handlers and
// reaches the field exactly once. The prompt label drags the window. When
// the visible layout offers no Enter or no cancel key (a broken or missing
// layout file), buttons of the dialog's own at the end of the prompt row
// take their place, so the dialog can always be left by touch.
class TKeyboardDialog : public QDialog {
 public:
  ~TKeyboardDialog() override;

  TPromptLabel* lblCaption;
  QLineEdit* edtValue;
  QFrame* spnKeyboard;
  std::unique_ptr<TSimpleKeyboard> Keyboard;
  QPushButton* btnEnter;
  QPushButton* btnCancel;

 protected:
  TKeyboardDialog(const TKeyboardDialogDesign& design, QWidget* parent);

  // Puts value in the field, runs the dialog and, after OK, hands the field's
  // text back in value. True after OK.
  bool ExecuteWith(QString& value);

  // A touched key of the on-screen keyboard.
  virtual void KeyboardKey(const QString& text, TKeyKind kind) = 0;
  // A key pressed on a physical keyboard; every press ends here.
  virtual void PhysicalKey(const QKeyEvent& event) = 0;

  // Shows btnEnter and btnCancel where the visible layout lacks its keys.
  void KeepWayOut();

  void TypeAtCaret(QChar character);
  void Backspace();

  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
};
