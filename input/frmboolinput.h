#pragma once

#include <QDialog>

class QPushButton;
class TPromptLabel;

// Edits an on/off setting with one large toggle button "Enabled" /
// "Disabled" and a prompt line "name (value = Enabled)".
//
//   QString value = setting.Value;  // "0" or "1"
//   if (frmBoolInput->Execute(QStringLiteral("$4 Step enable invert"), value)) write(value);
class TfrmBoolInput : public QDialog {
 public:
  explicit TfrmBoolInput(QWidget* parent = nullptr);

  // Name becomes the prompt; Value "0" means disabled, any other text
  // enabled. True after "Enter Setting"; Value then holds "0" or "1", or the
  // text passed in when the button was never touched. After Cancel Value is
  // unchanged.
  bool Execute(const QString& name, QString& value);

  // Shows Value on the button and the prompt line.
  void ShowState();

  QString Value;

  TPromptLabel* lblCaption;
  QPushButton* btnBool;
  QPushButton* btnEnter;
  QPushButton* btnCancel;

 protected:
  void showEvent(QShowEvent* event) override;
};
