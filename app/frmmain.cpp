#include "frmmain.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QPushButton>

#include "cnc.h"
#include "frmholddialog.h"
#include "frminputstring.h"
#include "frmjogwindow.h"
#include "frmoverride.h"
#include "frmspindlesetup.h"
#include "frmtoolchange.h"
#include "gcodesender.h"
#include "inifile.h"
#include "mlt.h"
#include "paintbox.h"
#include "panelstyle.h"
#include "readoutlabel.h"
#include "serialcomport.h"
#include "trackbar.h"

namespace {

const QString Main = QStringLiteral("Main");
const QString Terminal = QStringLiteral("Terminal");
const QString Jog = QStringLiteral("Jog");
const QString Spindle = QStringLiteral("Spindle");

QString FolderWithSeparator(const QString& folder) {
  return folder.endsWith(u'/') ? folder : folder + u'/';
}

}  // namespace

TfrmMain::TfrmMain(const QString& programFolder, std::unique_ptr<TComPort> port)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), Port(std::move(port)) {
  setObjectName(QStringLiteral("frmMain"));
  setWindowTitle(QStringLiteral("Velmora"));
  setFixedSize(1280, 800);
  setCursor(Qt::PointingHandCursor);
  setAutoFillBackground(true);

  ProgramFolder = FolderWithSeparator(
      programFolder.isEmpty() ? QCoreApplication::applicationDirPath() : programFolder);
  BuildReadout();
  BuildCommandButtons();
  FormCreate();
}

TfrmMain::~TfrmMain() {
  TSkinLayer::Instance().OnSkinChanged = nullptr;
  TSkinLayer::Instance().OnSkinChanging = nullptr;
  // The sender and the link call back into this window; silence them first.
  if (GCodeSender) GCodeSender->StatusTimer.stop();
  // The panels outlive the sender by a moment (they are children).
  if (frmJogWindow) frmJogWindow->GCodeSender = nullptr;
  if (frmSpindleSetup) frmSpindleSetup->GCodeSender = nullptr;
  if (frmOverride) frmOverride->GCodeSender = nullptr;
  ReleaseTerminalLog();
  GCodeSender.reset();
  CNC.reset();
}

void TfrmMain::FormCreate() {
  move(0, 0);
  StatusPicture = QImage();
  IniFile = std::make_unique<TIniFile>(ProgramFolder + QStringLiteral("velmora.ini"));

  TSkinLayer::Instance().OnSkinChanged = [this] { SkinChanged(); };
  TSkinLayer::Instance().OnSkinChanging = [this] { SkinManagerSkinChanging(); };
  SkinChanged();
  TSkinLayer::Instance().Apply(IniFile->ReadString(Main, QStringLiteral("Theme"), QString()),
                               IniFile->ReadInteger(Main, QStringLiteral("HUEOffset"), 0),
                               IniFile->ReadInteger(Main, QStringLiteral("Saturation"), 0),
                               IniFile->ReadInteger(Main, QStringLiteral("Brightness"), 0),
                               ProgramFolder + QStringLiteral("skins"));

  ToolPictureFolder = ProgramFolder + IniFile->ReadString(Main, QStringLiteral("ToolPictureFolder"),
                                                          QStringLiteral("toolpic/"));

  if (!Port) Port = std::make_unique<TSerialComPort>(TComPortSettings::Read(*IniFile));
  CNC = std::make_unique<TCNC>(Port.get());
  // Nothing goes to the controller before start-up has finished.
  CNC->WaitForStart();
  if (!Port->Connected()) {
    ShowPanelError(this, QStringLiteral("No COM port found. Check .INI file!"),
                   QStringLiteral("Port %1: %2").arg(Port->Name(), Port->ErrorText()),
                   QMessageBox::Abort);
    Terminated = true;
    TerminateReason = QStringLiteral("no port");
  }

  // The panel cannot work without its data files: a missing one is reported
  // by name and the start-up stops.
  try {
    CNC->LoadSettingDescriptions(QStringLiteral("grbl_settings.txt"));
    GCodeSender = std::make_unique<TGCodeSender>();
    GCodeSender->CNC = CNC.get();
    GCodeSender->ToolPictureFolder = ToolPictureFolder;
    ToolFileName = QFileInfo(QStringLiteral("grbl_tools.txt")).absoluteFilePath();
    GCodeSender->LoadTools(ToolFileName);
    GCodeSender->LoadProgram(
        QDir(ProgramFolder).filePath(QStringLiteral(VELMORA_DEFAULT_PROGRAM_PATH)));
    GCodeSender->ErrorCatalog = std::make_unique<TMLT>(QStringLiteral("grbl_error.txt"));
    GCodeSender->AlarmCatalog = std::make_unique<TMLT>(QStringLiteral("grbl_alarm.txt"));
    GCodeSender->OptionCatalog = std::make_unique<TMLT>(QStringLiteral("grbl_opt.txt"));
    GCodeSender->ErrorCatalog->Column = 1;
    GCodeSender->AlarmCatalog->Column = 1;
  } catch (const std::exception& error) {
    StopStartUp(QString::fromStdString(error.what()));
    return;
  }
  ConnectEvents();
}

void TfrmMain::SkinChanged() {
  // The background comes from the skin like every window's; the fixed
  // colour applies only when no skin draws the windows.
  QPalette background;
  if (!TSkinLayer::Instance().Active) background.setColor(QPalette::Window, PlainBackground);
  setPalette(background);
  RefreshWarningReds(this);
}

void TfrmMain::StopStartUp(const QString& reason) {
  ShowPanelError(this, QStringLiteral("Velmora cannot start:"), reason, QMessageBox::Abort);
  Terminated = true;
  TerminateReason = reason;
}

void TfrmMain::ConnectEvents() {
  TGCodeSender* sender = GCodeSender.get();
  sender->OnStatusUpdate = [this](const QString&) { ShowStatus(); };
  sender->OnHomed = [this] { HomingDone(); };
  sender->OnSenderStatusChange = [this] { SenderStatusChanged(); };
  sender->Messages.OnChange = [this] { MessagesChanged(); };
  sender->ConnectLink();
  CNC->OnStateShown = [this] { ShowControllerState(); };
  sender->OnToolChangeRequest = [this](const QString& line) { return ToolChangeRequest(line); };
  sender->OnConnectionLost = [this](const QString& reason) {
    // A held jog or override button stops repeating at once.
    if (frmJogWindow) frmJogWindow->EndHold();
    if (frmOverride) frmOverride->EndHold();
    ShowConnectionLost(reason);
  };
  sender->OnAnsweringChange = [this] { ShowLinkState(); };
  sender->OnControllerBack = [this] {
    ControllerReturned = true;
    ShowLinkState();
  };
  CNC->OnLinkProblem = [this](const QString& problem) { ShowLinkProblem(problem); };
}

void TfrmMain::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (Shown) return;
  Shown = true;
  FormShow();
}

void TfrmMain::FormShow() {
  if (Terminated || !GCodeSender) return;
  TerminalLeft = IniFile->ReadInteger(Terminal, QStringLiteral("Left"), 0);
  TerminalTop = IniFile->ReadInteger(Terminal, QStringLiteral("Top"), 0);
  GCodeSender->ShowState = IniFile->ReadBool(Terminal, QStringLiteral("ShowState"), false);
  TerminalVisible = IniFile->ReadBool(Terminal, QStringLiteral("Visible"), false);
  btnTerm->SetPressed(false);
  StatusBlend = IniFile->ReadInteger(Main, QStringLiteral("StatusBlend"), 255);
  btnFlood->setVisible(IniFile->ReadBool(Main, QStringLiteral("FloodEnabled"), true));
  btnMist->setVisible(IniFile->ReadBool(Main, QStringLiteral("MistEnabled"), true));
  btnKillAlarm->setVisible(IniFile->ReadBool(Main, QStringLiteral("KillAlarmEnabled"), true));
  btnSoftReset->setVisible(IniFile->ReadBool(Main, QStringLiteral("SoftResetEnabled"), true));
  frmJogWindow->tbJogFeed->setValue(
      IniFile->ReadInteger(Jog, QStringLiteral("JogFeedPercent"), 50));
  frmSpindleSetup->btnCW->setEnabled(
      IniFile->ReadBool(Spindle, QStringLiteral("SpindleCWManual"), true));
  frmSpindleSetup->btnCCW->setEnabled(
      IniFile->ReadBool(Spindle, QStringLiteral("SpindleCCWManual"), true));
  CurrentFolder = IniFile->ReadString(Main, QStringLiteral("CurrentFolder"), ProgramFolder);
  GCodeExtensions =
      IniFile->ReadString(Main, QStringLiteral("GCodeExtensions"), QStringLiteral(".gcode"));
  if (frmInputString) {
    const TSkinLayer& skin = TSkinLayer::Instance();
    frmInputString->SetKeyboardAnimation(skin.Active && skin.AllowAnimation);
  }
  ShowControllerScreens();
  if (frmHoldDialog) frmHoldDialog->GCodeSender = GCodeSender.get();
  if (frmToolChange) frmToolChange->GCodeSender = GCodeSender.get();
  HandOverToProgramScreens();
  frmJogWindow->GCodeSender = GCodeSender.get();
  PlaceBesideDRO(frmJogWindow);
  frmSpindleSetup->GCodeSender = GCodeSender.get();
  frmOverride->GCodeSender = GCodeSender.get();
  WaitingForController();
  // What start-up found wrong (a bad line of the tool file).
  if (GCodeSender->Messages.Count() > 0) MessagesChanged();
  GCodeSender->StatusTimer.start();
  CNC->Start();
}

bool TfrmMain::WriteSettings() {
  KeepTerminalPlace();
  try {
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
  } catch (const std::exception& error) {
    ShowPanelError(this, QStringLiteral("The settings were not saved."),
                   QString::fromStdString(error.what()));
    return false;
  }
  return true;
}

void TfrmMain::Button1Click() {
  if (!Terminated && GCodeSender && !WriteSettings()) return;
  Closing = true;
  close();
}

void TfrmMain::closeEvent(QCloseEvent* event) {
  // Closing the window is the Close command, so the settings are kept; after
  // a failed start-up nothing is written.
  if (Closing || Terminated || !GCodeSender) {
    event->accept();
    return;
  }
  if (!WriteSettings()) {
    event->ignore();
    return;
  }
  Closing = true;
  event->accept();
}
