#pragma once

#include <QDialog>
#include <functional>

class QFrame;
class QHBoxLayout;
class TDrawGrid;
class TGCodeSender;
class TPictureButton;
class TPromptLabel;
class TfrmInputString;
class TfrmRunFromLine;
class TfrmToolpathView;

// The G-code view: the loaded program as a touch-scrolled table of line
// number, text and the controller's answer, drawn straight from the
// sender's lines (no copy), with commands to edit, insert and delete lines,
// save the program to its file and play the selected line on the machine.
// Shown without blocking the main screen; it reads everything afresh on
// every show and follows a newly loaded program while open.
//
// While a program runs, holds, waits at a tool change or still has lines
// at the controller, the commands that change or send lines are refused
// with a message: they would renumber or change lines under the stream.
class TfrmGCodeView : public QDialog {
 public:
  explicit TfrmGCodeView(QWidget* parent = nullptr);

  // Set once by the main screen's show step. The view then redraws a line
  // as soon as its answer arrives.
  void SetGCodeSender(TGCodeSender* sender);
  TGCodeSender* GCodeSender = nullptr;
  TfrmInputString* frmInputString = nullptr;
  // The toolpath view and the question before a run from the selected line,
  // made by the main screen and handed over with the sender.
  TfrmToolpathView* frmToolpathView = nullptr;
  TfrmRunFromLine* frmRunFromLine = nullptr;

  // A new program was loaded: an open view shows it at once.
  void ProgramLoaded();

  void btnEditClick();
  void btnInsertLineClick();
  void btnDeleteLineClick();
  void btnSaveClick();
  void btnPlayOneClick();
  // Opens the toolpath view; a touch on the path selects its line here.
  void btnToolpathClick();
  // Starts the program at the selected line once the operator has seen and
  // confirmed what goes before it; refused, with a message, while a program
  // runs or the controller is not Idle.
  void btnRunFromHereClick();

  // Adds a button to the row below the grid, before Close.
  TPictureButton* AddButton(const QString& name, int picture, std::function<void()> handler);

  TPromptLabel* lblCaption;
  TDrawGrid* dgGCode;
  QFrame* spnButtons;
  TPictureButton* btnEdit;
  TPictureButton* btnInsertLine;
  TPictureButton* btnDeleteLine;
  TPictureButton* btnSave;
  TPictureButton* btnPlayOne;
  TPictureButton* btnToolpath;
  TPictureButton* btnRunFromHere;
  TPictureButton* btnClose;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void FormShow();
  QString CellText(int column, qsizetype row) const;
  // The selected row when it is a line of the program and the program may
  // be changed now; -1 (after saying why, when busy) otherwise.
  qsizetype EditableRow();
  void LinesChanged(qsizetype selectRow);

  QHBoxLayout* buttonRow;
};
