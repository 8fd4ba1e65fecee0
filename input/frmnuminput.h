#pragma once

#include "keyboarddialog.h"

// The numeric input dialog: a prompt, a large value field and a numeric pad
// (kbdnumpad.txt). The value is text; callers convert it.
//
//   QString value = QString::number(tool.X, 'f', 3);
//   if (frmNumInput->Execute(QStringLiteral("X offset"), value)) use(value);
class TfrmNumInput : public TKeyboardDialog {
 public:
  explicit TfrmNumInput(QWidget* parent = nullptr);

  // Shows the dialog with Prompt as its prompt and Value in the field. True
  // after OK; Value then holds the field's text ("0" when it was left empty).
  // After Cancel Value is unchanged.
  bool Execute(const QString& prompt, QString& value);

  // An empty field is set to "0" on every close.
  void done(int result) override;

 protected:
  void KeyboardKey(const QString& text, TKeyKind kind) override;
  void PhysicalKey(const QKeyEvent& event) override;

 private:
  void TypePoint();
};
