// The command buttons of the main screen and the notices they and the
// sender's status changes open.
#include <QFileInfo>
#include <QFrame>
#include <QPushButton>

#include "cnc.h"
#include "frmdialog.h"
#include "frmgcodeview.h"
#include "frmholddialog.h"
#include "frmjogwindow.h"
#include "frmloadfile.h"
#include "frmmain.h"
#include "frmmessage.h"
#include "frmoverride.h"
#include "frmreset.h"
#include "frmspindlesetup.h"
#include "frmtoolchange.h"
#include "frmtoolpathview.h"
#include "gcodesender.h"
#include "panelstyle.h"
#include "readoutformat.h"
#include "readoutlabel.h"

// Builds every command button from one table: each is 145 by 145 with its caption as tool tip. The
// last four are children of spnCommands, so their x and y are relative to that frame, not to the
// window.
void TfrmMain::BuildCommandButtons() {
  struct TPlace {
    TPictureButton** button;
    const char* name;
    const char* caption;
    int x, y;
    int picture;
    QWidget* parent;
  };
  const TPlace places[] = {
      {&btnHome, "btnHome", "Home", 688, 8, PictureHome, this},
      {&btnLoadGCode, "btnLoadGCode", "Load G Code", 903, 8, PictureLoadGCode, this},
      {&btnTerm, "btnTerm", "Terminal", 1120, 8, PictureTerminal, this},
      {&btnJog, "btnJog", "Jog Window", 687, 160, PictureJog, this},
      {&btnGCodeEdit, "btnGCodeEdit", "View GCode", 904, 160, PictureViewGCode, this},
      {&btnCNCSettings, "btnCNCSettings", "", 1120, 160, PictureCNCSettings, this},
      {&btnToolLibrary, "btnToolLibrary", "Tool Library", 687, 328, PictureToolLibrary, this},
      {&btnKillAlarm, "btnKillAlarm", "Kill Alarm", 1120, 328, PictureResetAlarm, this},
      {&btnSoftReset, "btnSoftReset", "Soft Reset", 1119, 480, PictureReset, this},
      {&btnRunGCode, "btnRunGCode", "Run GCode", 687, 648, PictureRun, this},
      {&btnStopGCode, "btnStopGCode", "Stop GCode", 839, 648, PictureStop, this},
      {&btnOptions, "btnOptions", "", 1120, 648, PictureSettings, this},
      {&btnFlood, "btnFlood", "Flood", 16, 8, PictureFlood, spnCommands},
      {&btnMist, "btnMist", "Mist", 176, 8, PictureMist, spnCommands},
      {&btnOverride, "btnOverride", "Spindle", 352, 8, PictureSpeedOverride, spnCommands},
      {&btnSpindle, "btnSpindle", "Spindle", 528, 8, PictureSpindleLeft, spnCommands},
  };
  for (const TPlace& place : places) {
    auto* button = MakeLargeButton(place.parent, QString::fromLatin1(place.name), place.picture);
    button->setToolTip(QString::fromLatin1(place.caption));
    button->setGeometry(place.x, place.y, 145, 145);
    *place.button = button;
  }
  // Clicks are wired by name after the loop, since the table holds no handler; btnCNCSettings and
  // btnOptions get empty tool tips.
  OnClick(btnHome, [this] { btnHomeClick(); });
  OnClick(btnLoadGCode, [this] { btnLoadGCodeClick(); });
  OnClick(btnGCodeEdit, [this] { btnGCodeEditClick(); });
  OnClick(btnToolLibrary, [this] { btnToolLibraryClick(); });
  OnClick(btnKillAlarm, [this] { btnKillAlarmClick(); });
  OnClick(btnSoftReset, [this] { btnSoftResetClick(); });
  OnClick(btnRunGCode, [this] { btnRunGCodeClick(); });
  OnClick(btnStopGCode, [this] { btnStopGCodeClick(); });
  OnClick(btnFlood, [this] { btnFloodClick(); });
  OnClick(btnMist, [this] { btnMistClick(); });
  OnClick(btnJog, [this] { btnJogClick(); });
  OnClick(btnSpindle, [this] { btnSpindleClick(); });
  OnClick(btnOverride, [this] { btnOverrideClick(); });
  OnClick(btnTerm, [this] { btnTermClick(); });
  OnClick(btnCNCSettings, [this] { btnCNCSettingsClick(); });
  OnClick(btnOptions, [this] { btnOptionsClick(); });

  // Made outside the table and placed at x 903, the free middle column of the row with the tool
  // library and kill-alarm buttons.
  btnHistory = MakeLargeButton(this, QStringLiteral("btnHistory"), PictureHistory);
  btnHistory->setToolTip(QStringLiteral("Run History"));
  btnHistory->setGeometry(903, 328, 145, 145);
  OnClick(btnHistory, [this] { btnHistoryClick(); });

  // Hidden, but a click sent from code still runs the Close command through Button1Click.
  Button1 = new QPushButton(QStringLiteral("Close"), this);
  Button1->setObjectName(QStringLiteral("Button1"));
  Button1->hide();
  QObject::connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
}

void TfrmMain::TakeFocusAway() {
  if (QWidget* focused = focusWidget()) focused->clearFocus();
}

// Covers the screen right of the read-out. For example, with the window at 0,0 and spnDRO 672
// wide, the panel gets x 672, width 1280 - 672 = 608 and the full height 800.
void TfrmMain::PlaceBesideDRO(QWidget* window) {
  const int droWidth = spnDRO->width();
  window->setGeometry(x() + droWidth, y(), width() - droWidth, height());
}

// The button stays pressed until HomingDone; the modal message blocks here and is closed by
// HomingDone, not by the operator.
void TfrmMain::btnHomeClick() {
  btnHome->SetPressed(true);
  GCodeSender->Home();
  frmMessage->setWindowTitle(QStringLiteral("CNC performs a homing cycle.\n\rPlease be patient."));
  // The isVisible check keeps a second exec from nesting inside an open message; only the title is
  // updated then.
  if (!frmMessage->isVisible()) frmMessage->exec();
}

void TfrmMain::HomingDone() {
  btnHome->SetPressed(false);
  // HomingDone may arrive with no message open; then it only releases the button.
  if (frmMessage && frmMessage->isVisible()) frmMessage->done(QDialog::Accepted);
}

void TfrmMain::btnLoadGCodeClick() {
  frmLoadFile->Extensions = GCodeExtensions;
  frmLoadFile->setWindowTitle(QStringLiteral("Load GCode (%1)").arg(GCodeExtensions));
  const bool chosen = frmLoadFile->exec() == QDialog::Accepted;
  // Checked after every exec, chosen or cancelled, so merely browsing to another folder also saves
  // it.
  if (CurrentFolder != frmLoadFile->CurrentFolder) {
    CurrentFolder = frmLoadFile->CurrentFolder;
    SettingsChanged();
  }
  if (chosen) LoadGCodeFile(frmLoadFile->FileName);
}

void TfrmMain::LoadGCodeFile(const QString& fileName) {
  try {
    // A long program loads in steps; ProgramLoadEnded follows (at once for
    // a short one) and offers the tool. A load that does not start (the
    // file vanished, a program is running) offers none: the name would be
    // the old program's, and a tool offset during a run would come between
    // its lines.
    GCodeSender->BeginLoadProgram(fileName);
  } catch (const std::exception& error) {
    // The failure is reported, but ShowProgress still runs below, so the progress line matches
    // whatever load is or is not going on.
    ShowPanelError(this, QStringLiteral("The program was not loaded."),
                   QString::fromStdString(error.what()));
  }
  ShowProgress();
}

void TfrmMain::ProgramLoadEnded(bool loaded, const QString& problem) {
  ShowProgress();
  if (!loaded) {
    // A failed load with no problem text shows no box.
    if (!problem.isEmpty())
      ShowPanelError(this, QStringLiteral("The program was not loaded."), problem);
    return;
  }
  // Open views are refreshed only after a load that succeeded.
  if (frmGCodeView) frmGCodeView->ProgramLoaded();
  if (frmToolpathView) frmToolpathView->ProgramLoaded();
  // An empty result means the file name names no tool, and nothing is offered.
  const std::optional<QString> digits = ToolOfferDigits(GCodeSender->FileName);
  if (!digits) return;
  frmDialog->setWindowTitle(QStringLiteral("Apply toolchange to T%1").arg(*digits));
  if (frmDialog->exec() != QDialog::Accepted) return;
  bool isNumber = false;
  // The digits are parsed as base 10; if they do not form an int, the error box is shown and no
  // offset is sent.
  const int number = digits->toInt(&isNumber, 10);
  if (!isNumber) {
    ShowPanelError(this, QStringLiteral("No tool offset was applied."),
                   QStringLiteral("'%1' in the file name %2 is not a tool number.")
                       .arg(*digits, GCodeSender->FileName));
    return;
  }
  GCodeSender->ApplyToolOffset(GCodeSender->ToolByNumber(number));
}

void TfrmMain::btnRunGCodeClick() {
  // Run starts the program shown, never the one the new load replaces.
  if (GCodeSender->LoadingProgram()) {
    // The refusal goes to the operator messages and names only the file part of the program still
    // loading.
    GCodeSender->Messages.Add(QStringLiteral("GSENDER: %1 IS STILL LOADING, RUN NOT STARTED")
                                  .arg(QFileInfo(GCodeSender->LoadingFileName()).fileName()));
    return;
  }
  GCodeSender->RunProgram();
}

// Stop is a feed hold; once the sender reports gcsHold, SenderStatusChanged opens the hold notice.
void TfrmMain::btnStopGCodeClick() {
  GCodeSender->FeedHold();
}

void TfrmMain::btnKillAlarmClick() {
  GCodeSender->KillAlarm();
}

void TfrmMain::btnSoftResetClick() {
  GCodeSender->SoftReset();
}

void TfrmMain::btnFloodClick() {
  // Pressed means flood is on, so a click turns coolant off; otherwise flood is switched on.
  // Nothing here changes the pressed look.
  if (btnFlood->Pressed())
    GCodeSender->CoolantOff();
  else
    GCodeSender->FloodOn();
  // Clears focus so no control keeps keyboard focus after the touch.
  TakeFocusAway();
}

void TfrmMain::btnMistClick() {
  if (btnMist->Pressed())
    GCodeSender->CoolantOff();
  else
    GCodeSender->MistOn();
  TakeFocusAway();
}

// The jog panel was placed once, in the show step.
void TfrmMain::btnJogClick() {
  frmJogWindow->exec();
}

void TfrmMain::btnSpindleClick() {
  // Unlike the jog panel, the spindle and override panels are placed again at every click.
  PlaceBesideDRO(frmSpindleSetup);
  frmSpindleSetup->exec();
}

void TfrmMain::btnOverrideClick() {
  PlaceBesideDRO(frmOverride);
  frmOverride->exec();
}

void TfrmMain::SenderStatusChanged() {
  // exec() runs a nested event loop in which the sender can report again; isVisible keeps a second
  // hold notice from opening inside the first.
  if (GCodeSender->Status == gcsHold && !frmHoldDialog->isVisible()) {
    // Continue resumes the cycle; Stop, closing the notice, or a reject from CloseSendingNotices
    // takes the StopAfterHold branch.
    if (frmHoldDialog->exec() == QDialog::Accepted)
      GCodeSender->CycleStart();
    else
      GCodeSender->StopAfterHold();  // a reset while still decelerating loses the position
  }
  if (GCodeSender->Status == gcsReset && !frmReset->isVisible()) {
    const TNotifyingStringList& messages = GCodeSender->Messages;
    // The alarm line is the second-to-last message: with messages A, B, C it shows B. With only
    // one message, the label keeps its earlier text.
    if (messages.Count() > 1) frmReset->lblAlarmText->SetText(messages.At(messages.Count() - 2));
    // The notice's message is field 2 of the last message split at ':'.
    frmReset->lblMessage->SetText(ExtractField(u':', messages.Last(), 2));
    // Only Accept sends a soft reset; Cancel sends nothing.
    if (frmReset->exec() == QDialog::Accepted) GCodeSender->SoftReset();
  }
}

bool TfrmMain::ToolChangeRequest(const QString& line) {
  // '!' is the realtime feed-hold character, sent at once so the machine stops before the prompt
  // opens.
  CNC->SendRealtime('!');
  TCNCToolPtr tool;
  try {
    // A line without a readable number throws TConversionError; tool then stays null and
    // SetRequest gets null.
    tool = GCodeSender->ToolByNumber(ToolNumber(line));
  } catch (const TConversionError&) {
    // No readable tool number: the prompt says the tool is unknown.
  }
  frmToolChange->SetRequest(line, tool.get());
  // Without its G92 line the new tool's offsets are not in force: the run
  // must not go on with it.
  if (frmToolChange->exec() == QDialog::Accepted && GCodeSender->ApplyToolOffset(tool)) {
    // True tells the sender the new tool is in force and the run goes on.
    GCodeSender->CycleStart();
    return true;
  }
  // Cancel or an offset that could not be applied both end here: the run is resumed and stopped,
  // and the sender gets false.
  GCodeSender->ResumeAndStop();
  return false;
}

void TfrmMain::CloseSendingNotices() {
  // Closing answers Cancel: the tool change is abandoned, the hold notice's
  // stop and the reset notice's refusal send nothing over a lost link.
  for (QDialog* notice :
       std::initializer_list<QDialog*>{frmHoldDialog, frmToolChange, frmReset, frmDialog})
    if (notice && notice->isVisible()) notice->reject();
}
