#pragma once

#include <QDialog>

#include "panelpictures.h"

class TReadoutLabel;

// The message window (the homing notice): shows its window title; closed by
// its Close button or by the caller.
class TfrmMessage : public QDialog {
 public:
  explicit TfrmMessage(QWidget* parent = nullptr);

  TReadoutLabel* lblMessage;
  TPictureButton* btnClose;

 protected:
  void showEvent(QShowEvent* event) override;
};
