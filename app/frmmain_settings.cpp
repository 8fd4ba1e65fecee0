// The settings the panel keeps in velmora.ini: written by the Close command
// and, so that a panel switched off at the mains loses nothing, whenever one
// of them changes.
#include <QEvent>

#include "frmjogwindow.h"
#include "frmmain.h"
#include "frmspindlesetup.h"
#include "frmterminal.h"
#include "gcodesender.h"
#include "inifile.h"
#include "panelstyle.h"
#include "picturebutton.h"
#include "skinlayer.h"
#include "trackbar.h"

namespace {

const QString Main = QStringLiteral("Main");
const QString Terminal = QStringLiteral("Terminal");
const QString Jog = QStringLiteral("Jog");
const QString Spindle = QStringLiteral("Spindle");

}  // namespace

void TfrmMain::StoreSettings() {
  KeepTerminalPlace();
  IniFile->WriteInteger(Terminal, QStringLiteral("Left"), TerminalLeft);
  IniFile->WriteInteger(Terminal, QStringLiteral("Top"), TerminalTop);
  IniFile->WriteBool(Terminal, QStringLiteral("ShowState"), GCodeSender->ShowState);
  IniFile->WriteBool(Terminal, QStringLiteral("Visible"), TerminalVisible);

  IniFile->WriteInteger(Main, QStringLiteral("StatusBlend"), StatusBlend);
  const TSkinLayer& skin = TSkinLayer::Instance();
  IniFile->WriteString(Main, QStringLiteral("Theme"), skin.SkinName());
  IniFile->WriteInteger(Main, QStringLiteral("HUEOffset"), skin.HueOffset());
  IniFile->WriteInteger(Main, QStringLiteral("Saturation"), skin.Saturation());
  IniFile->WriteInteger(Main, QStringLiteral("Brightness"), skin.Brightness());
  IniFile->WriteBool(Main, QStringLiteral("FloodEnabled"), !btnFlood->isHidden());
  IniFile->WriteBool(Main, QStringLiteral("MistEnabled"), !btnMist->isHidden());
  IniFile->WriteBool(Main, QStringLiteral("KillAlarmEnabled"), !btnKillAlarm->isHidden());
  IniFile->WriteBool(Main, QStringLiteral("SoftResetEnabled"), !btnSoftReset->isHidden());

  IniFile->WriteInteger(Jog, QStringLiteral("JogFeedPercent"), frmJogWindow->tbJogFeed->value());
  IniFile->WriteBool(Spindle, QStringLiteral("SpindleCWManual"),
                     frmSpindleSetup->btnCW->isEnabled());
  IniFile->WriteBool(Spindle, QStringLiteral("SpindleCCWManual"),
                     frmSpindleSetup->btnCCW->isEnabled());
  IniFile->WriteString(QStringLiteral("COMPORT"), QStringLiteral("GRBLComPort"), Port->Name());
  IniFile->WriteString(Main, QStringLiteral("CurrentFolder"), CurrentFolder);
  IniFile->UpdateFile();
}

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

void TfrmMain::SettingsChanged() {
  if (!Shown || Terminated || Closing || !GCodeSender) return;
  SettingsSaveTimer.start();
}

void TfrmMain::SaveChangedSettings() {
  if (Terminated || Closing || !GCodeSender) return;
  try {
    StoreSettings();
  } catch (const std::exception& error) {
    GCodeSender->Messages.Add(QStringLiteral("CONFIGURATION NOT SAVED: ") +
                              QString::fromStdString(error.what()));
  }
}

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

bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
  if (watched == frmTerminal) {
    const QEvent::Type type = event->type();
    if (type == QEvent::Move || type == QEvent::Show || type == QEvent::Hide) SettingsChanged();
  }
  return QWidget::eventFilter(watched, event);
}
