/*
 * Shows a run-from-line plan for confirmation and lets the operator change its safe X. Execute
 * copies the caller's plan into Plan, fills the widgets through ShowPlan and runs the dialog
 * modally. Only when Run is chosen is the copy, possibly edited, written back, so Cancel leaves
 * the caller's plan as it was. btnSafeXClick edits the copy through the numeric dialog and redraws
 * everything from it.
 */
#include "frmrunfromline.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <cmath>

#include "frmnuminput.h"
#include "labeldrag.h"
#include "panelbox.h"
#include "panelwidgets.h"
#include "promptlabel.h"
#include "tahomafont.h"

TfrmRunFromLine::TfrmRunFromLine(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmRunFromLine"));
  setWindowTitle(QStringLiteral("Run from here"));
  setFixedSize(ClientWidth, ClientHeight);

  lblCaption = new TPromptLabel(QStringLiteral("lblCaption"), 43, QRect(16, 8, 693, 56), this);
  lblCaption->setAlignment(Qt::AlignCenter);
  TLabelDrag::Enable(lblCaption);

  memCommands = new QPlainTextEdit(this);
  memCommands->setObjectName(QStringLiteral("memCommands"));
  memCommands->setGeometry(16, 72, 693, 266);
  memCommands->setFont(TahomaFont(21, false));
  memCommands->setReadOnly(true);
  // Read-only and unable to take focus, so touching the command list cannot start editing.
  memCommands->setFocusPolicy(Qt::NoFocus);

  lblTime = new QLabel(this);
  lblTime->setObjectName(QStringLiteral("lblTime"));
  lblTime->setTextFormat(Qt::PlainText);
  lblTime->setFont(TahomaFont(18, false));
  lblTime->setGeometry(16, 342, 693, 30);

  lblNotes = new QLabel(this);
  lblNotes->setObjectName(QStringLiteral("lblNotes"));
  lblNotes->setTextFormat(Qt::PlainText);
  lblNotes->setFont(TahomaFont(18, true));
  lblNotes->setWordWrap(true);
  lblNotes->setStyleSheet(QStringLiteral("color: #c00000;"));
  lblNotes->setGeometry(16, 376, 693, 64);

  btnSafeX = MakeTextButton(this, QStringLiteral("btnSafeX"), QString(), QRect(16, 444, 693, 57));
  btnSafeX->setFont(TahomaFont(21, false));
  connect(btnSafeX, &QPushButton::clicked, this, [this] { btnSafeXClick(); });

  btnOk =
      MakeTextButton(this, QStringLiteral("btnOk"), QStringLiteral("Run"), QRect(32, 512, 313, 73));
  btnOk->setFont(TahomaFont(21, false));
  connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
  btnCancel = MakeTextButton(this, QStringLiteral("btnCancel"), QStringLiteral("Cancel"),
                             QRect(376, 512, 313, 73));
  btnCancel->setFont(TahomaFont(21, false));
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

bool TfrmRunFromLine::Execute(TRunFromLinePlan& plan) {
  Plan = plan;
  ShowPlan();
  // Any result other than Accepted, including closing the window, counts as a refusal.
  if (exec() != QDialog::Accepted) return false;
  plan = Plan;
  return true;
}

void TfrmRunFromLine::ShowPlan() {
  lblCaption->SetPrompt(QStringLiteral("Run from line %1?").arg(Plan.Line));
  QStringList text;
  // The tool line and the approach are left out, headings included, when empty. The Modes and Then
  // headings always appear, even over empty lists.
  if (!Plan.ToolLine.isEmpty()) text << QStringLiteral("Tool change first: %1").arg(Plan.ToolLine);
  text << QStringLiteral("Modes:") << Plan.Modes;
  if (!Plan.Approach.isEmpty()) text << QStringLiteral("Approach:") << Plan.Approach;
  text << QStringLiteral("Then:") << Plan.Finish;
  memCommands->setPlainText(text.join(u'\n'));
  lblNotes->setText(Plan.Notes.join(u'\n'));
  lblTime->setText(TimeText);
  // With an unknown start the safe X is still shown but cannot be changed.
  btnSafeX->setEnabled(Plan.StartKnown);
  btnSafeX->setText(QStringLiteral("Safe X: %1 mm").arg(Plan.SafeX, 0, 'f', 3));
}

void TfrmRunFromLine::btnSafeXClick() {
  if (!frmNumInput || !Plan.StartKnown) return;
  // The numeric dialog starts from the current value with three decimals; a safe X of 12.5 reads
  // "12.500".
  QString value = QString::number(Plan.SafeX, 'f', 3);
  if (!frmNumInput->Execute(QStringLiteral("Safe X (mm)"), value)) return;
  bool number = false;
  const double safeX = value.toDouble(&number);
  // isfinite also turns away any infinite or NaN result the parse may return, not only text that
  // fails to parse.
  if (!number || !std::isfinite(safeX)) {
    ShowPanelError(this, QStringLiteral("\"%1\" is not a number.").arg(value),
                   QStringLiteral("The safe X stays %1 mm.").arg(Plan.SafeX, 0, 'f', 3));
    return;
  }
  // The plan takes the new value through SetSafeX, and ShowPlan then redraws every widget from
  // Plan.
  Plan.SetSafeX(safeX);
  ShowPlan();
}
