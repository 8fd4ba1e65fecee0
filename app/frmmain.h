#pragma once

#include <QImage>
#include <QTimer>
#include <QWidget>
#include <memory>

#include "comport.h"
#include "panelpictures.h"

class QFrame;
class QPushButton;
class TCNC;
class TGCodeSender;
class TIniFile;
class TPaintBox;
class TRunHistory;
class TReadoutLabel;
class TStatePublisher;
class TfrmBoolInput;
class TfrmDialog;
class TfrmEditSettings;
class TfrmGCodeView;
class TfrmGRBLVer;
class TfrmHistory;
class TfrmHoldDialog;
class TfrmInputString;
class TfrmJogWindow;
class TfrmLoadFile;
class TfrmMaskInput;
class TfrmMessage;
class TfrmMsgBox;
class TfrmNumInput;
class TfrmOptions;
class TfrmOverride;
class TfrmReset;
class TfrmRunFromLine;
class TfrmToolpathView;
class TfrmSpindleSetup;
class TfrmTerminal;
class TfrmToolChange;
class TfrmToolLibrary;

// The main screen: the read-out of the machine on the left, the command
// buttons on the right. It owns the controller link, the G-code sender and
// the open configuration file from its create step to the end of the process.
class TfrmMain : public QWidget {
 public:
  // programFolder: where velmora.ini, the skins and the tool pictures are
  // found, ending in a separator; empty means the executable's folder.
  // port: the serial port to use; null means the port of [ComPort].
  explicit TfrmMain(const QString& programFolder = QString(),
                    std::unique_ptr<TComPort> port = nullptr);
  ~TfrmMain() override;

  // Start-up steps. The constructor runs FormCreate; the first showing runs
  // FormShow once every other window exists.
  void FormCreate();
  void FormShow();
  // The Close command: keeps the settings in velmora.ini, then closes the
  // window. Closing the window any other way runs it as well.
  void Button1Click();
  // Writes the keys of the Close command; false (after an error box) when
  // the file could not be written.
  bool WriteSettings();
  // A setting kept in velmora.ini changed (an option, the terminal's place,
  // the loader's folder, the jog feed): the file is written once the changes
  // have settled for SettingsSaveDelayMs, so that a power cut loses nothing
  // chosen before. A failure is told in the operator messages.
  void SettingsChanged();
  void SaveChangedSettings();
  static constexpr int SettingsSaveDelayMs = 250;
  QTimer SettingsSaveTimer;

  // Read-out.
  void ShowStatus();
  void ShowProgress();
  void ShowControllerState();
  void MessagesChanged();
  void pbStatusPaint(QPainter& painter);
  void ShowConnectionLost(const QString& reason);
  // The version bar for the state of the link: lost and retrying, waiting
  // for the controller, not answering, back, or the controller's version.
  void ShowLinkState();
  void ShowLinkProblem(const QString& problem);

  // Commands.
  void PlaceBesideDRO(QWidget* window);
  void btnHomeClick();
  void HomingDone();
  void btnLoadGCodeClick();
  // Loads a program (in steps, with its progress shown below the read-out)
  // and then offers the tool its name carries (shaft.T2.gcode offers T2).
  void LoadGCodeFile(const QString& fileName);
  void ProgramLoadEnded(bool loaded, const QString& problem);
  void btnGCodeEditClick();
  void btnToolLibraryClick();
  // The run history (frmmain_history.cpp): the file beside velmora.ini, the
  // sender's records kept in it, the window that loads a run's program again.
  QString HistoryFileName() const;
  void StartHistory();
  void btnHistoryClick();
  void btnRunGCodeClick();
  void btnStopGCodeClick();
  void btnKillAlarmClick();
  void btnSoftResetClick();
  void btnFloodClick();
  void btnMistClick();
  void btnJogClick();
  void btnSpindleClick();
  void btnOverrideClick();
  void lblGRBLVersionClick();
  // Controller screens: the settings editor (only once every setting is
  // known), the terminal (shown and hidden by btnTerm) and the information
  // screen (lblGRBLVersionClick, once the version is known).
  void btnCNCSettingsClick();
  // Why a Save of the settings must not write now, or empty when it may.
  QString SettingsSaveRefusal() const;
  void btnTermClick();
  void TerminalClosed(QWidget* window);

  // Options: the Options screen and what it changes.
  void btnOptionsClick();
  void StatusBlendChanged(int value);
  void SkinColorsChanged(int brightness, int hueOffset, int saturation);
  void OptionalButtonsChanged(QWidget* control);
  void SkinManagerSkinChanging();

  // Notices.
  void SenderStatusChanged();
  bool ToolChangeRequest(const QString& line);
  // A lost connection: every open notice whose buttons would send is closed.
  void CloseSendingNotices();

  // The start-up stopped (no port, a data file missing); the process ends
  // as soon as the event loop runs, without writing the configuration.
  bool Terminated = false;
  QString TerminateReason;

  // Program folder and the files found through it.
  QString ProgramFolder;
  QString ToolPictureFolder;
  QString ToolFileName;    // the tool file as read at start-up; the tool library saves to it
  QString ConfigFileName;  // velmora.ini (TPanelPlaces)

  std::unique_ptr<TIniFile> IniFile;
  std::unique_ptr<TComPort> Port;
  std::unique_ptr<TCNC> CNC;
  std::unique_ptr<TGCodeSender> GCodeSender;
  std::unique_ptr<TRunHistory> History;
  // The state published to the shop's broker; null unless [Mqtt] names one.
  std::unique_ptr<TStatePublisher> Publisher;
  void StartPublishing();
  void ShowBrokerState();

  QImage StatusPicture;
  // What the door state means, written on the door picture; empty for other
  // states.
  QString StatusNote;
  int StatusBlend = 255;
  QString GCodeExtensions = QStringLiteral(".gcode");

  // [Terminal] place and visibility, read in the show step and taken from
  // the terminal window by the Close command.
  int TerminalLeft = 0;
  int TerminalTop = 0;
  bool TerminalVisible = false;
  // For the file loader, which comes later; read in the show step and
  // written back unchanged by the Close command so the file keeps it.
  QString CurrentFolder;

  // The other windows, handed over once they exist (start-up order).
  TfrmLoadFile* frmLoadFile = nullptr;
  TfrmDialog* frmDialog = nullptr;
  TfrmEditSettings* frmEditSettings = nullptr;
  // The input dialogs every screen asks its values through.
  TfrmMaskInput* frmMaskInput = nullptr;
  TfrmBoolInput* frmBoolInput = nullptr;
  TfrmNumInput* frmNumInput = nullptr;
  TfrmToolLibrary* frmToolLibrary = nullptr;
  TfrmInputString* frmInputString = nullptr;
  TfrmGCodeView* frmGCodeView = nullptr;
  TfrmMsgBox* frmMsgBox = nullptr;
  TfrmTerminal* frmTerminal = nullptr;
  TfrmGRBLVer* frmGRBLVer = nullptr;
  TfrmMessage* frmMessage = nullptr;
  TfrmJogWindow* frmJogWindow = nullptr;
  TfrmSpindleSetup* frmSpindleSetup = nullptr;
  TfrmOptions* frmOptions = nullptr;
  TfrmOverride* frmOverride = nullptr;
  TfrmHoldDialog* frmHoldDialog = nullptr;
  TfrmToolChange* frmToolChange = nullptr;
  TfrmReset* frmReset = nullptr;
  // Opened from the G-code view.
  TfrmToolpathView* frmToolpathView = nullptr;
  TfrmRunFromLine* frmRunFromLine = nullptr;
  TfrmHistory* frmHistory = nullptr;

  // Read-out panel.
  QFrame* spnDRO;
  TPaintBox* pbStatus;
  TReadoutLabel *lblX, *lblXpos, *lblZ, *lblZPos, *lblSpindle, *lblSpindleSpeed;
  TReadoutLabel *lblWCOX, *lblWCOZ, *lblMPosX, *lblMPosZ;
  TReadoutLabel *lblXLimit, *lblYLimit, *lblZLimit, *lblDoor, *lblProbe, *lblCurrentTool;
  // Command panel.
  QFrame* spnCommands;
  TPictureButton *btnFlood, *btnMist, *btnOverride, *btnSpindle;
  // Program panel.
  QFrame* spnGCodeInfo;
  TReadoutLabel *lblCurrentGRBLGCode, *lblGCodeInfo, *lblError, *lblWorkingTime;
  // The program's estimate, or during a run the time left and the end.
  TReadoutLabel* lblTimeEstimate;
  // Version bar.
  QFrame* spnGRBLVersion;
  TReadoutLabel *lblGRBLVersion, *lblStatusSmall;
  TReadoutLabel* lblGSenderStatus;  // never shown
  // Buttons right of the read-out.
  TPictureButton *btnHome, *btnLoadGCode, *btnTerm, *btnJog, *btnGCodeEdit, *btnCNCSettings;
  TPictureButton *btnToolLibrary, *btnKillAlarm, *btnSoftReset, *btnRunGCode, *btnStopGCode;
  TPictureButton* btnOptions;
  TPictureButton* btnHistory;  // a caption button: the picture lists have no picture for it
  QPushButton* Button1;        // "Close", never shown

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  // Moves and showing of the terminal window are settings changes.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildReadout();
  void BuildCommandButtons();
  void ConnectEvents();
  // The keys of the Close command from IniFile, read when the window first
  // shows.
  void ReadSettings();
  // The keys of the Close command into IniFile, which then writes the file
  // once. Throws TFileError.
  void StoreSettings();
  void FollowSettingsChanges();
  // Gives every screen the sender and the input dialogs (the show step).
  void HandOverToScreens();
  void StopStartUp(const QString& reason);
  void WaitingForController();
  void ShowNoController();
  void SkinChanged();
  void TakeFocusAway();
  void KeepToolRightOfIndicators();
  // The version bar: before + port + after, the port shortened in its
  // middle when the whole does not fit left of the state text.
  void SetVersionBar(const QString& before, const QString& after = QString());
  void FitVersionBar();
  QString VersionBarBefore, VersionBarAfter;
  // Show step: the terminal's log, place and visibility; the screens get
  // the sender.
  void ShowControllerScreens();
  // Close command: the terminal's place and visibility into the fields.
  void KeepTerminalPlace();
  // The terminal stops following the sender's log before the sender goes.
  void ReleaseTerminalLog();

  bool Shown = false;
  bool Closing = false;
  // The controller came back after a lost connection; the bar says so
  // until it has told its version.
  bool ControllerReturned = false;
  bool NoControllerShown = false;
};
