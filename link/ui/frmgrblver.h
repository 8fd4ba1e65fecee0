#pragma once

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class TGCodeSender;
class TPictureButton;
class TfrmInputString;

// The controller information screen: machine name, firmware version and
// port, and the build options decoded through the option catalog. Its
// change-name button gives the controller a new machine name ("$I=name").
class TfrmGRBLVer : public QDialog {
 public:
  explicit TfrmGRBLVer(QWidget* parent = nullptr);

  // Outer size as designed; the window frame takes 16 by 39 of it.
  static constexpr int ClientWidth = 437 - 16;
  static constexpr int ClientHeight = 513 - 39;

  // Set by the main screen when it is first shown; not owned. The link and
  // the option catalog are reached through it.
  TGCodeSender* GCodeSender = nullptr;
  // The text dialog, made after this one at start-up and handed over then.
  TfrmInputString* frmInputString = nullptr;

  QLabel* lblCaption;
  QPlainTextEdit* memInfo;
  TPictureButton* btnChangeName;
  QPushButton* btnClose;

  // Fills the information from the link: name, "GRBL <version> on <port>",
  // the options line, one line per option letter, planner blocks and
  // receive-buffer bytes.
  void RefreshInfo();
  // Asks for a new name (the text dialog keeps the prompt of its last use)
  // and sends "$I=<name>" and "$I"; the text shows the new name only once
  // the controller has answered and the screen is opened again.
  void btnChangeNameClick();

 protected:
  void showEvent(QShowEvent* event) override;
};
