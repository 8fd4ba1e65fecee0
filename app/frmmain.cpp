/*
 * Builds the main screen and runs its start-up and shut-down. The constructor finds the folders,
 * builds the read-out and the buttons and calls FormCreate. FormCreate opens the configuration
 * file, applies the skin, opens the port and controller, loads the data files and connects the
 * sender's callbacks; a failure sets Terminated instead of throwing. The first showing runs
 * FormShow, which hands the sender to the screens and only then starts the status timer and the
 * controller. Closing writes the settings and is refused if that fails; the destructor clears
 * callbacks into the window before freeing sender, history and controller.
 */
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
#include "frmterminal.h"
#include "frmtoolchange.h"
#include "gcodesender.h"
#include "inifile.h"
#include "mlt.h"
#include "paintbox.h"
#include "panelplaces.h"
#include "panelsettings.h"
#include "panelstyle.h"
#include "readoutlabel.h"
#include "runhistory.h"
#include "serialcomport.h"
#include "statepublisher.h"
#include "trackbar.h"

TfrmMain::TfrmMain(const QString& programFolder, std::unique_ptr<TComPort> port)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), Port(std::move(port)) {
  setObjectName(QStringLiteral("frmMain"));
  setWindowTitle(QStringLiteral("Velmora"));
  setFixedSize(1280, 800);
  setCursor(Qt::PointingHandCursor);
  setAutoFillBackground(true);

  // An empty folder goes through Prepare with the executable's folder; a given folder goes through
  // InFolder. Either way the three paths below come from the result.
  const TPanelPlaces places = programFolder.isEmpty()
                                  ? TPanelPlaces::Prepare(QCoreApplication::applicationDirPath())
                                  : TPanelPlaces::InFolder(programFolder);
  ProgramFolder = places.ProgramFolder;
  ConfigFileName = places.ConfigFile;
  ToolFileName = places.ToolFile;
  // BuildCommandButtons puts four buttons inside spnCommands, so that frame must exist before it
  // runs.
  BuildReadout();
  BuildCommandButtons();
  FormCreate();
}

TfrmMain::~TfrmMain() {
  // The skin layer is one shared instance whose callbacks capture this window, so they are cleared
  // before the window goes.
  TSkinLayer::Instance().OnSkinChanged = nullptr;
  TSkinLayer::Instance().OnSkinChanging = nullptr;
  SettingsSaveTimer.stop();
  if (frmTerminal) frmTerminal->removeEventFilter(this);
  // The sender and the link call back into this window; silence them first.
  Publisher.reset();
  // No status tick may reach ShowStatus while the window is being taken apart.
  if (GCodeSender) GCodeSender->StatusTimer.stop();
  // The panels outlive the sender by a moment (they are children).
  if (frmJogWindow) frmJogWindow->GCodeSender = nullptr;
  if (frmSpindleSetup) frmSpindleSetup->GCodeSender = nullptr;
  if (frmOverride) frmOverride->GCodeSender = nullptr;
  // The terminal stops following GCodeSender->Log before the sender that holds that log is freed.
  ReleaseTerminalLog();
  if (GCodeSender) GCodeSender->OnRunRecord = nullptr;
  // The sender points at CNC (set in FormCreate), so it is freed before the controller.
  GCodeSender.reset();
  History.reset();
  CNC.reset();
}

void TfrmMain::FormCreate() {
  move(0, 0);
  StatusPicture = QImage();
  // This one TIniFile serves every later read and write of the settings until the process ends.
  IniFile = std::make_unique<TIniFile>(ConfigFileName);

  TSkinLayer::Instance().OnSkinChanged = [this] { SkinChanged(); };
  TSkinLayer::Instance().OnSkinChanging = [this] { SkinManagerSkinChanging(); };
  // Runs once before Apply, so the palette and settings step happen even if Apply reports no
  // change.
  SkinChanged();
  // Skins are looked for in the "skins" subfolder; ProgramFolder ends in a separator, so plain
  // concatenation gives the path.
  TSkinLayer::Instance().Apply(
      PanelSettings::Theme.Read(*IniFile), PanelSettings::HueOffset.Read(*IniFile),
      PanelSettings::Saturation.Read(*IniFile), PanelSettings::Brightness.Read(*IniFile),
      ProgramFolder + QStringLiteral("skins"));

  ToolPictureFolder = ProgramFolder + PanelSettings::ToolPictureFolder.Read(*IniFile);

  // A port passed to the constructor is kept; only without one is the serial port built from the
  // configuration.
  if (!Port) Port = std::make_unique<TSerialComPort>(TComPortSettings::Read(*IniFile));
  CNC = std::make_unique<TCNC>(Port.get());
  // Nothing goes to the controller before start-up has finished.
  CNC->WaitForStart();
  // A missing port does not return here: Terminated is set, but the data files below are still
  // loaded.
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
    // Without a tool file from TPanelPlaces, the default name is made absolute against the current
    // working directory, not ProgramFolder.
    if (ToolFileName.isEmpty())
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
    // Returning skips ConnectEvents, the history and publishing; with Terminated set, FormShow
    // then does nothing.
    StopStartUp(QString::fromStdString(error.what()));
    return;
  }
  ConnectEvents();
  StartHistory();
  StartPublishing();
}

void TfrmMain::SkinChanged() {
  // The background comes from the skin like every window's; the fixed
  // colour applies only when no skin draws the windows.
  QPalette background;
  // A default-constructed palette is set when a skin is active, so only the unskinned case gets
  // the fixed colour.
  if (!TSkinLayer::Instance().Active) background.setColor(QPalette::Window, PlainBackground);
  setPalette(background);
  RefreshWarningReds(this);
  // Counts as a settings change, so a file write is scheduled as for any option.
  SettingsChanged();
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
  // The sender gets the answer back: true when the run goes on with the new tool, false when it
  // was stopped.
  sender->OnToolChangeRequest = [this](const QString& line) { return ToolChangeRequest(line); };
  // Both a load step and a finished time estimate redraw the same progress line.
  sender->OnLoadProgress = [this] { ShowProgress(); };
  sender->OnEstimateReady = [this] { ShowProgress(); };
  sender->OnLoadEnd = [this](bool loaded, const QString& problem) {
    ProgramLoadEnded(loaded, problem);
  };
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
  // A show event comes at every showing, for example after minimising; Shown limits FormShow to
  // the first.
  if (Shown) return;
  Shown = true;
  FormShow();
}

void TfrmMain::FormShow() {
  // After a stopped start-up the sender may be null; none of the show step runs then.
  if (Terminated || !GCodeSender) return;
  ReadSettings();
  btnTerm->SetPressed(false);
  if (frmInputString) {
    const TSkinLayer& skin = TSkinLayer::Instance();
    frmInputString->SetKeyboardAnimation(skin.Active && skin.AllowAnimation);
  }
  // Every screen gets the sender before the terminal follows its log and before any status
  // arrives.
  HandOverToScreens();
  ShowControllerScreens();
  PlaceBesideDRO(frmJogWindow);
  WaitingForController();
  ShowBrokerState();
  // What start-up found wrong (a bad line of the tool file).
  if (GCodeSender->Messages.Count() > 0) MessagesChanged();
  FollowSettingsChanges();
  // The status polling and the controller start last, once every screen their callbacks reach is
  // ready.
  GCodeSender->StatusTimer.start();
  CNC->Start();
}

void TfrmMain::Button1Click() {
  // The delayed save is dropped because WriteSettings writes everything now.
  SettingsSaveTimer.stop();
  // A failed write (its error box already shown) keeps the window open; after a stopped start-up
  // nothing is written.
  if (!Terminated && GCodeSender && !WriteSettings()) return;
  // Closing makes closeEvent accept without writing the file a second time.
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
  // Same steps as Button1Click: cancel the delayed save, write, and refuse the close if the write
  // fails.
  SettingsSaveTimer.stop();
  if (!WriteSettings()) {
    event->ignore();
    return;
  }
  Closing = true;
  event->accept();
}
