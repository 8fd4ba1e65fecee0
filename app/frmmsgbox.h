#pragma once

#include <QDialog>

class QPushButton;
class TReadoutLabel;

// A borderless message box with one OK button; it shows its window title.
class TfrmMsgBox : public QDialog {
 public:
  explicit TfrmMsgBox(QWidget* parent = nullptr);

  TReadoutLabel* lblCaption;
  QPushButton* btnOk;

 protected:
  void showEvent(QShowEvent* event) override;
};
