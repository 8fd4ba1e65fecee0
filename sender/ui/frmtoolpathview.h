#pragma once

#include <QDialog>
#include <functional>

class QLabel;
class TGCodeSender;
class TPictureButton;
class TPromptLabel;
class TToolpathCanvas;

// The toolpath view: the loaded program drawn in the lathe's plane, the
// part run so far and the tool's place. Opened from the G-code view,
// without blocking the other windows, so the machine can be watched and
// stopped while the program runs. A touch on the path selects the nearest
// program line in the G-code view.
class TfrmToolpathView : public QDialog {
 public:
  explicit TfrmToolpathView(QWidget* parent = nullptr);

  static constexpr int ClientWidth = 883;
  static constexpr int ClientHeight = 736;

  TGCodeSender* GCodeSender = nullptr;  // not owned; set before the first show
  // The line a touch chose; the G-code view selects it.
  std::function<void(qsizetype line)> OnLineSelected;

  TPromptLabel* lblCaption;
  TToolpathCanvas* pbToolpath;
  QLabel* lblInfo;
  TPictureButton* btnClose;

  // The lines the drawing could not follow, and how to choose a line.
  QString InfoText() const;
  // A new program was loaded: an open view draws it at once.
  void ProgramLoaded();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void ReadProgram();
};
