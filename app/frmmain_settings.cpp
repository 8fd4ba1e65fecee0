// The settings the panel keeps in velmora.ini (their keys in
// panelsettings.h): read when the window first shows, written by the Close
// command and, so that a panel switched off at the mains loses nothing,
// whenever one of them changes.
#include <QEvent>

#include "frmjogwindow.h"
#include "frmmain.h"
#include "frmspindlesetup.h"
#include "frmterminal.h"
#include "gcodesender.h"
#include "inifile.h"
#include "panelsettings.h"
#include "panelstyle.h"
#include "picturebutton.h"
#include "skinlayer.h"
#include "trackbar.h"

// IniFile, GCodeSender, frmJogWindow and frmSpindleSetup must exist, as each is used without a
// check. The optional buttons' visibility and the spindle buttons' enabled state carry these
// choices, and btnOptionsClick reads its check boxes back from them.
void TfrmMain::ReadSettings() {
  TerminalLeft = PanelSettings::TerminalLeft.Read(*IniFile);
  TerminalTop = PanelSettings::TerminalTop.Read(*IniFile);
  GCodeSender->ShowState = PanelSettings::TerminalShowState.Read(*IniFile);
  TerminalVisible = PanelSettings::TerminalVisible.Read(*IniFile);

  StatusBlend = PanelSettings::StatusBlend.Read(*IniFile);
  btnFlood->setVisible(PanelSettings::FloodEnabled.Read(*IniFile));
  btnMist->setVisible(PanelSettings::MistEnabled.Read(*IniFile));
  btnKillAlarm->setVisible(PanelSettings::KillAlarmEnabled.Read(*IniFile));
  btnSoftReset->setVisible(PanelSettings::SoftResetEnabled.Read(*IniFile));

  frmJogWindow->tbJogFeed->setValue(PanelSettings::JogFeedPercent.Read(*IniFile));
  frmSpindleSetup->btnCW->setEnabled(PanelSettings::SpindleCWManual.Read(*IniFile));
  frmSpindleSetup->btnCCW->setEnabled(PanelSettings::SpindleCCWManual.Read(*IniFile));
  CurrentFolder = PanelSettings::CurrentFolder.Read(*IniFile, ProgramFolder);
  GCodeExtensions = PanelSettings::GCodeExtensions.Read(*IniFile);
}

// A write that throws leaves the rest unwritten and passes the exception to the caller:
// WriteSettings shows it in a dialog, SaveChangedSettings in the message list.
void TfrmMain::StoreSettings() {
  // Runs first, so what it puts in TerminalLeft and TerminalTop is what the next two writes store.
  KeepTerminalPlace();
  PanelSettings::TerminalLeft.Write(*IniFile, TerminalLeft);
  PanelSettings::TerminalTop.Write(*IniFile, TerminalTop);
  PanelSettings::TerminalShowState.Write(*IniFile, GCodeSender->ShowState);
  PanelSettings::TerminalVisible.Write(*IniFile, TerminalVisible);

  PanelSettings::StatusBlend.Write(*IniFile, StatusBlend);
  // The colours come from the skin layer, not the Options sliders, so only colours already applied
  // (on a slider's release) are stored.
  const TSkinLayer& skin = TSkinLayer::Instance();
  PanelSettings::Theme.Write(*IniFile, skin.SkinName());
  PanelSettings::HueOffset.Write(*IniFile, skin.HueOffset());
  PanelSettings::Saturation.Write(*IniFile, skin.Saturation());
  PanelSettings::Brightness.Write(*IniFile, skin.Brightness());
  // A button that is not hidden means the option is on, the same test btnOptionsClick uses to tick
  // its boxes.
  PanelSettings::FloodEnabled.Write(*IniFile, !btnFlood->isHidden());
  PanelSettings::MistEnabled.Write(*IniFile, !btnMist->isHidden());
  PanelSettings::KillAlarmEnabled.Write(*IniFile, !btnKillAlarm->isHidden());
  PanelSettings::SoftResetEnabled.Write(*IniFile, !btnSoftReset->isHidden());

  PanelSettings::JogFeedPercent.Write(*IniFile, frmJogWindow->tbJogFeed->value());
  PanelSettings::SpindleCWManual.Write(*IniFile, frmSpindleSetup->btnCW->isEnabled());
  PanelSettings::SpindleCCWManual.Write(*IniFile, frmSpindleSetup->btnCCW->isEnabled());
  PanelSettings::PortName.Write(*IniFile, Port->Name());
  PanelSettings::CurrentFolder.Write(*IniFile, CurrentFolder);
  IniFile->UpdateFile();
}

// Returns false, after showing the error, when any write throws, and true otherwise.
bool TfrmMain::WriteSettings() {
  try {
    StoreSettings();
  } catch (const std::exception& error) {
    ShowPanelError(this, QStringLiteral("The settings were not saved."),
                   QString::fromStdString(error.what()));
    return false;
  }
  return true;
}

// Ignored until the window has shown, while closing or terminated, and without a sender. The
// single-shot timer restarts on each call, so a slider dragged through twenty values gives one
// save, SettingsSaveDelayMs after the last change.
void TfrmMain::SettingsChanged() {
  if (!Shown || Terminated || Closing || !GCodeSender) return;
  SettingsSaveTimer.start();
}

void TfrmMain::SaveChangedSettings() {
  // Checked again because the timer can fire after closing has begun.
  if (Terminated || Closing || !GCodeSender) return;
  try {
    StoreSettings();
  } catch (const std::exception& error) {
    GCodeSender->Messages.Add(QStringLiteral("CONFIGURATION NOT SAVED: ") +
                              QString::fromStdString(error.what()));
  }
}

// Call once: each call adds another timeout and slider connection. frmJogWindow must exist; the
// terminal is followed only when it was made.
void TfrmMain::FollowSettingsChanges() {
  SettingsSaveTimer.setSingleShot(true);
  SettingsSaveTimer.setInterval(SettingsSaveDelayMs);
  QObject::connect(&SettingsSaveTimer, &QTimer::timeout, this, [this] { SaveChangedSettings(); });
  QObject::connect(frmJogWindow->tbJogFeed, &QSlider::valueChanged, this,
                   [this] { SettingsChanged(); });
  if (frmTerminal) {
    frmTerminal->installEventFilter(this);
    frmTerminal->OnShowStateChange = [this] { SettingsChanged(); };
  }
}

// Only the terminal's move, show and hide count as changes, and the event is always passed on to
// the base filter.
bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
  if (watched == frmTerminal) {
    const QEvent::Type type = event->type();
    if (type == QEvent::Move || type == QEvent::Show || type == QEvent::Hide) SettingsChanged();
  }
  return QWidget::eventFilter(watched, event);
}
