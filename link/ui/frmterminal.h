#pragma once

#include <QWidget>
#include <functional>

class QLabel;
class TGCodeSender;
class TLogView;
class TPictureButton;
class TfrmInputString;

// The terminal: a floating, non-modal window showing the conversation with
// the controller (the sender's communication log) and sending command lines
// typed by the operator. Show State switches the logging of the 200 ms
// status traffic; Clear empties the log; Close hides the window.
class TfrmTerminal : public QWidget {
 public:
  explicit TfrmTerminal(QWidget* parent = nullptr);

  // Outer size as designed; the window frame takes 16 by 39 of it.
  static constexpr int ClientWidth = 734 - 16;
  static constexpr int ClientHeight = 741 - 39;

  // Set by the main screen when it is first shown; not owned.
  TGCodeSender* GCodeSender = nullptr;
  // The text dialog, made after this one at start-up and handed over then.
  TfrmInputString* frmInputString = nullptr;
  // Raised with this window after it was closed (Close, or the title bar).
  std::function<void(QWidget* window)> OnClose;
  // Raised after Show State switched the logging of the status traffic.
  std::function<void()> OnShowStateChange;

  QLabel* lblCaption;
  TLogView* memLog;
  TPictureButton* btnShowState;
  TPictureButton* btnClear;
  TPictureButton* btnEnterGCode;
  TPictureButton* btnClose;

  void btnShowStateClick();
  void btnClearClick();
  // Asks for a line ("Enter G-Code") and sends it unchanged as "#user";
  // an empty line sends nothing, nor does a line typed while the controller
  // runs.
  void btnEnterGCodeClick();
  void btnCloseClick();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
};
