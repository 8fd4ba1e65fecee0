#pragma once

#include <QDialog>
#include <QImage>

#include "panelpictures.h"

class QFrame;
class QLabel;
class TGCodeSender;
class TReadoutLabel;
struct TCNCTool;

// The tool-change prompt: names the tool line and the new tool, shows the
// tool's picture. Continue answers Accepted, Stop (or closing) Rejected; the
// spindle-stop button toggles the spindle while the prompt stays open.
class TfrmToolChange : public QDialog {
 public:
  explicit TfrmToolChange(QWidget* parent = nullptr);

  TGCodeSender* GCodeSender = nullptr;  // set by the main screen's show step

  // Fills the prompt for a cleaned tool line and the table's tool for it
  // (null when the table has no such tool: the prompt says so and offers only
  // Stop, since no offsets could be applied).
  void SetRequest(const QString& line, const TCNCTool* tool);
  // Places picture and buttons below the text and sizes the window to them.
  void ArrangeLayout();

  TReadoutLabel* lblCaption;
  QLabel* imgTool;
  QImage Picture;
  QFrame* spnButtons;
  TPictureButton* btnContinue;
  TPictureButton* btnStop;
  TPictureButton* btnSpindleStop;

  static constexpr int ClientWidth = 827;

 protected:
  void showEvent(QShowEvent* event) override;
};
