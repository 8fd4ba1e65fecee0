#pragma once

#include <QDialog>

class QPushButton;
class TReadoutLabel;

// The question window: the caller sets the window title to the question,
// runs exec() and reads the answer (Accepted for OK, Rejected for Cancel or
// the title bar's close control).
class TfrmDialog : public QDialog {
 public:
  explicit TfrmDialog(QWidget* parent = nullptr);

  TReadoutLabel* lblCaption;
  QPushButton* btnOk;
  QPushButton* btnCancel;

 protected:
  void showEvent(QShowEvent* event) override;
};
