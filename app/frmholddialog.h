#pragma once

#include <QDialog>

#include "panelpictures.h"

class TGCodeSender;
class TReadoutLabel;

// The hold notice: the machine was held. Continue answers Accepted, Stop (or
// closing the window) Rejected; the spindle-stop button toggles the spindle
// while the notice stays open.
class TfrmHoldDialog : public QDialog {
 public:
  explicit TfrmHoldDialog(QWidget* parent = nullptr);

  TGCodeSender* GCodeSender = nullptr;  // set by the main screen's show step

  TReadoutLabel* lblStopped;
  TReadoutLabel* lblOnHold;
  TPictureButton* btnContinue;
  TPictureButton* btnStop;
  TPictureButton* btnSpindleStop;
};
