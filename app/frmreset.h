#pragma once

#include <QDialog>

#include "panelpictures.h"

class TReadoutLabel;

// The reset notice: the controller asks for a reset. Reset answers Accepted;
// closing the window answers Rejected.
class TfrmReset : public QDialog {
 public:
  explicit TfrmReset(QWidget* parent = nullptr);

  TReadoutLabel* lblAlarmText;
  TReadoutLabel* lblMessage;
  TPictureButton* btnReset;
};
