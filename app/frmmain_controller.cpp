// The main screen's way into the controller screens: the settings editor,
// the terminal and the controller information screen.
#include "cnc.h"
#include "frmeditsettings.h"
#include "frmgrblver.h"
#include "frmmain.h"
#include "frmterminal.h"
#include "gcodesender.h"
#include "grblprotocol.h"
#include "logview.h"
#include "panelstyle.h"
#include "windowplacement.h"

void TfrmMain::ShowControllerScreens() {
  if (frmTerminal) {
    frmTerminal->OnClose = [this](QWidget* window) { TerminalClosed(window); };
    // From now on every entry the sender logs reaches the terminal's view.
    frmTerminal->memLog->Follow(&GCodeSender->Log);
    // A place saved for a screen that is gone opens where it can be seen.
    frmTerminal->move(VisibleWindowPlace(QPoint(TerminalLeft, TerminalTop),
                                         frmTerminal->frameGeometry().size(),
                                         ScreenAreasFor(this)));
    frmTerminal->setVisible(TerminalVisible);
    btnTerm->SetPressed(TerminalVisible);
  }
  if (frmEditSettings)
    frmEditSettings->OnError = [](QWidget* parent, const QString& text, const QString& details) {
      ShowPanelError(parent, text, details);
    };
}

void TfrmMain::ReleaseTerminalLog() {
  if (frmTerminal) frmTerminal->memLog->Follow(nullptr);
}

void TfrmMain::KeepTerminalPlace() {
  if (!frmTerminal) return;
  TerminalLeft = frmTerminal->x();
  TerminalTop = frmTerminal->y();
  TerminalVisible = !frmTerminal->isHidden();
}

void TfrmMain::btnCNCSettingsClick() {
  if (CNC->SettingsPhase != 2 || !frmEditSettings) return;
  frmEditSettings->Settings = &CNC->Settings;
  if (frmEditSettings->exec() != QDialog::Accepted) return;
  // The edits stay in the list either way; a later Save writes them.
  const QString refusal = SettingsSaveRefusal();
  if (!refusal.isEmpty()) {
    GCodeSender->Messages.Add(refusal);
    return;
  }
  CNC->WriteSettings();
}

// The controller takes a setting only in Idle or Alarm; any other state
// answers every line with an error, and during a program that error would
// stop the run.
QString TfrmMain::SettingsSaveRefusal() const {
  const TGCodeSenderStatus status = GCodeSender->Status;
  if (GCodeSender->ProgramOnMachine() || status == gcsRun || status == gcsHold ||
      status == gcsToolChange)
    return QStringLiteral(
        "SETTINGS NOT SAVED WHILE A PROGRAM RUNS, HOLDS OR WAITS FOR A TOOL CHANGE; "
        "THE CHANGES ARE KEPT FOR THE NEXT SAVE");
  const QString& state = CNC->State;
  if (!state.isEmpty() && state != Grbl::Idle && state != Grbl::Alarm)
    return QStringLiteral(
               "SETTINGS NOT SAVED: THE CONTROLLER IS IN %1, IT TAKES THEM ONLY IN IDLE OR "
               "ALARM; THE CHANGES ARE KEPT FOR THE NEXT SAVE")
        .arg(state.toUpper());
  return QString();
}

void TfrmMain::btnTermClick() {
  btnTerm->SetPressed(!btnTerm->Pressed());
  frmTerminal->OnClose = [this](QWidget* window) { TerminalClosed(window); };
  frmTerminal->setVisible(btnTerm->Pressed());
  if (QWidget* focused = focusWidget()) focused->clearFocus();
}

void TfrmMain::TerminalClosed(QWidget* window) {
  if (window == frmTerminal) btnTerm->SetPressed(false);
}

void TfrmMain::lblGRBLVersionClick() {
  if (!CNC->Version.isEmpty() && frmGRBLVer) frmGRBLVer->exec();
}
