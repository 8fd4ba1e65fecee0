#pragma once

#include <QDialog>
#include <QImage>

#include "cnctool.h"

class QLabel;
class TDrawGrid;
class TGCodeSender;
class TPictureButton;
class TfrmInputString;
class TfrmNumInput;

// The tool library panel beside the read-out: the sender's tool table as a
// touch-scrolled table of ID, name and X and Z offsets with the selected
// tool's picture. Edits change the live table at once (a tool in force shows
// its new name on the main screen, its new offsets count at the next
// change); only Save writes the tool file, the one the table was read from.
// Select applies the tool's offsets (a G92 line), refused while a program
// runs, since it would come between the program's lines.
class TfrmToolLibrary : public QDialog {
 public:
  explicit TfrmToolLibrary(QWidget* parent = nullptr);

  TGCodeSender* GCodeSender = nullptr;  // set by the main screen's show step
  TfrmInputString* frmInputString = nullptr;
  TfrmNumInput* frmNumInput = nullptr;
  QString ToolFileName;  // the tool file read at start-up; every change and Save write it

  void btnEditIDClick();
  void btnNameClick();
  void btnEditXOffsetClick();
  void btnEditZOffsetClick();
  void btnAddToolClick();
  void btnRemoveToolClick();
  void btnSaveClick();
  void btnSelectToolClick();

  // The picture shown while no tool is selected.
  static QImage DefaultPicture();

  QLabel* lblCaption;
  TDrawGrid* dgTools;
  QLabel* imgTool;
  TPictureButton* btnEditID;
  TPictureButton* btnName;
  TPictureButton* btnEditXOffset;
  TPictureButton* btnEditZOffset;
  TPictureButton* btnAddTool;
  TPictureButton* btnRemoveTool;
  TPictureButton* btnSave;
  TPictureButton* btnSelectTool;
  TPictureButton* btnClose;

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void FormShow();
  void ArrangeControls();
  QString CellText(int column, qsizetype row) const;
  TCNCToolPtr SelectedTool() const;
  void dgToolsSelectCell(qsizetype row);
  void ShowPicture(const QImage& picture);
  void EditText(bool identifier);
  void EditOffset(bool xAxis);
  // Writes the changed table, as Save does.
  void TableChanged();

  std::vector<TPictureButton*> Buttons;  // in the order they are arranged
};
