#pragma once

#include "keyboarddialog.h"

// The text input dialog: a prompt, a large value field and a full keyboard
// (kbdlayout.txt) with languages and shift levels.
//
//   QString line;
//   if (frmInputString->Execute(QStringLiteral("Enter G-Code"), line)) send(line);
//   QString name = current;  // no prompt: the previous prompt stays
//   if (frmInputString->Execute(QString(), name)) rename(name);
class TfrmInputString : public TKeyboardDialog {
 public:
  explicit TfrmInputString(QWidget* parent = nullptr);

  // Shows the dialog with Value in the field. An empty Prompt keeps the
  // prompt of the previous use ("Input String" before any). True after OK;
  // Value then holds the field's text. After Cancel Value is unchanged.
  bool Execute(const QString& prompt, QString& value);

  // Whether the keyboard fades from one layout to the next.
  void SetKeyboardAnimation(bool value);

 protected:
  void KeyboardKey(const QString& text, TKeyKind kind) override;
  void PhysicalKey(const QKeyEvent& event) override;
};
