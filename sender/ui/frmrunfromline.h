#pragma once

#include <QDialog>

#include "runfromline.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class TPromptLabel;
class TfrmNumInput;

// The question before a run from a chosen line: what is sent before the
// line (the tool change, the modes, the approach) and what cannot be made
// exact, with the safe X the approach first goes out to, which the operator
// may change through the numeric dialog. OK starts the run, Cancel does not.
class TfrmRunFromLine : public QDialog {
 public:
  explicit TfrmRunFromLine(QWidget* parent = nullptr);

  static constexpr int ClientWidth = 725;
  static constexpr int ClientHeight = 600;

  TfrmNumInput* frmNumInput = nullptr;  // not owned; asks the safe X
  // The machine time of the run, shown with the plan; set before Execute
  // (empty: none known).
  QString TimeText;

  // Shows the plan and answers whether the operator confirmed it; the plan
  // then holds the safe X chosen.
  bool Execute(TRunFromLinePlan& plan);

  TPromptLabel* lblCaption;
  QPlainTextEdit* memCommands;
  QLabel* lblNotes;
  QLabel* lblTime;
  QPushButton* btnSafeX;
  QPushButton* btnOk;
  QPushButton* btnCancel;

  // Asks for another safe X; a text that is not a number changes nothing.
  void btnSafeXClick();

 private:
  void ShowPlan();
  TRunFromLinePlan Plan;
};
