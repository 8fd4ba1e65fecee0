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

  // A new program was loaded: an open view shows it at once.
  void ProgramLoaded();

  void btnEditClick();
  void btnInsertLineClick();
  void btnDeleteLineClick();
  void btnSaveClick();
  void btnPlayOneClick();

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
