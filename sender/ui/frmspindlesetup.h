#pragma once

#include <QDialog>

class QLabel;
class TGCodeSender;
class TPictureButton;
class TTrackBar;

// The spindle panel: a speed slider between the controller's minimum and
// maximum spindle speed (settings 31 and 30) whose speed goes out when the
// slider is released, and two toggle buttons that start the spindle
// clockwise or counter-clockwise from standstill and stop it when it runs.
// It shows the state of the last status report when it opens.
class TfrmSpindleSetup : public QDialog {
 public:
  explicit TfrmSpindleSetup(QWidget* parent = nullptr);

  TGCodeSender* GCodeSender = nullptr;  // set by the main screen, not owned
  // Settings 30 and 31 held numbers when the panel opened; no speed is sent
  // otherwise.
  bool SpeedRangeKnown = false;

  void FormShow();
  void UpdateSpeedLabel();
  void btnCWClick();
  void btnCCWClick();
  void tbSpindleSpeedMouseUp();

  QLabel* lblCaption;
  QLabel* lblSpindleSpeed;
  TTrackBar* tbSpindleSpeed;
  QLabel* lblSpindleSpeedMin;
  QLabel* lblSpindleSpeedMax;
  TPictureButton* btnCW;
  TPictureButton* btnCCW;
  TPictureButton* btnClose;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void ToggleDirection(TPictureButton* pressed, TPictureButton* other,
                       void (TGCodeSender::*start)());
  void ShowRangeProblem(const QString& problem);
};
