/*
 * Builds the on/off setting dialog and keeps its one text Value in step with the toggle button.
 * Execute copies the caller's text into Value before the modal run and copies it back only on
 * accept. showEvent and every click call ShowState, which derives the button's caption, checked
 * state and prompt line from Value.
 */
#include "frmboolinput.h"

#include <QPushButton>

#include "dialogbuttons.h"
#include "promptlabel.h"

TfrmBoolInput::TfrmBoolInput(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmBoolInput"));
  setWindowTitle(QStringLiteral("Boolean Input"));
  setFixedSize(740, 295);

  lblCaption = new TPromptLabel(QStringLiteral("lblCaption"), 37, QRect(16, 8, 708, 44), this);

  btnBool = MakeToggleButton(this, QStringLiteral("btnBool"), 85);
  btnBool->setGeometry(136, 56, 457, 137);
  connect(btnBool, &QPushButton::clicked, this, [this](bool down) {
    // A click can only write "0" or "1", so any other text the caller passed survives only while
    // the button is left untouched.
    Value = down ? QStringLiteral("1") : QStringLiteral("0");
    ShowState();
  });

  btnEnter = MakeDialogButton(this, QStringLiteral("btnEnter"), QStringLiteral("Enter Setting"));
  btnEnter->setGeometry(11, 220, 230, 65);
  connect(btnEnter, &QPushButton::clicked, this, &QDialog::accept);
  btnCancel = MakeDialogButton(this, QStringLiteral("btnCancel"), QStringLiteral("Cancel"));
  btnCancel->setGeometry(494, 220, 230, 65);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

bool TfrmBoolInput::Execute(const QString& name, QString& value) {
  setWindowTitle(name);
  Value = value;
  if (exec() != QDialog::Accepted) return false;
  value = Value;
  return true;
}

void TfrmBoolInput::showEvent(QShowEvent* event) {
  ShowState();
  QDialog::showEvent(event);
}

void TfrmBoolInput::ShowState() {
  // Only the exact text "0" reads as disabled; a caller's "5" shows Enabled and still appears as
  // "5" in the prompt.
  const bool enabled = Value != QLatin1String("0");
  btnBool->setText(enabled ? QStringLiteral("Enabled") : QStringLiteral("Disabled"));
  btnBool->setChecked(enabled);
  lblCaption->SetPrompt(QStringLiteral("%1 (%2 = %3)").arg(windowTitle(), Value, btnBool->text()));
}
