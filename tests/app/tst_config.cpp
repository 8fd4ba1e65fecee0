// Start-up and shut-down of the panel: the keys of velmora.ini, their
// defaults, the Close command, a missing port and missing data files.
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>

#include "frmboolinput.h"
#include "frmdialog.h"
#include "frmeditsettings.h"
#include "frmgcodeview.h"
#include "frmgrblver.h"
#include "frminputstring.h"
#include "frmjogwindow.h"
#include "frmloadfile.h"
#include "frmmaskinput.h"
#include "frmmessage.h"
#include "frmmsgbox.h"
#include "frmnuminput.h"
#include "frmoverride.h"
#include "frmspindlesetup.h"
#include "frmterminal.h"
#include "frmtoollibrary.h"
#include "gcodesender.h"
#include "inifile.h"
#include "panelfixture.h"
#include "picturebutton.h"
#include "readoutlabel.h"
#include "trackbar.h"

namespace {

// Returns an empty array when the file cannot be opened, which the tests take as no file written.
QByteArray ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Answers the next message box with its default button and keeps its text
// and buttons.
struct TBoxSeen {
  QString text;
  QMessageBox::StandardButtons buttons;
};

// This must be called before the fixture is built, since the boxes it catches appear while the
// constructor runs. Other modal widgets are passed over, and each message box is closed with
// Abort.
void AnswerBox(TBoxSeen& seen) {
  AnswerNextModal([&seen](QWidget* modal) {
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      seen.text = box->text() + "\n" + box->informativeText();
      seen.buttons = box->standardButtons();
      box->done(QMessageBox::Abort);
    }
  });
}

}  // namespace

class TestConfig : public QObject {
  Q_OBJECT

 private slots:
  void defaultsWithoutFile();
  void valuesFromFile();
  void closeCommandKeepsOtherLines();
  void closingTheWindowKeepsSettings();
  void noPort();
  void missingDataFile_data();
  void missingDataFile();
  void inputDialogsAtStartUp();
  void badToolLineDoesNotStopStartUp();
};

// The fixture has no configuration text, so every value checked here is the built-in default.
void TestConfig::defaultsWithoutFile() {
  TPanelFixture panel;
  TfrmMain* main = panel.Main;
  QVERIFY(!main->Terminated);
  QCOMPARE(main->windowTitle(), QStringLiteral("Velmora"));
  QCOMPARE(main->size(), QSize(1280, 800));
  QVERIFY(main->windowFlags() & Qt::FramelessWindowHint);
  QCOMPARE(main->pos(), QPoint(0, 0));
  QCOMPARE(main->StatusBlend, 255);
  QVERIFY(!main->btnFlood->isHidden());
  QVERIFY(!main->btnMist->isHidden());
  QVERIFY(!main->btnKillAlarm->isHidden());
  QVERIFY(!main->btnSoftReset->isHidden());
  QCOMPARE(main->GCodeExtensions, QStringLiteral(".gcode"));
  QCOMPARE(main->CurrentFolder, main->ProgramFolder);
  QCOMPARE(main->frmJogWindow->tbJogFeed->value(), 50);
  QVERIFY(main->frmSpindleSetup->btnCW->isEnabled() && main->frmSpindleSetup->btnCCW->isEnabled());
  QVERIFY(!main->TerminalVisible);
  QVERIFY(!main->GCodeSender->ShowState);
  // Without a ToolPictureFolder key, pictures come from toolpic/ under the program folder, where
  // the fixture copied them.
  QCOMPARE(main->ToolPictureFolder, main->ProgramFolder + QStringLiteral("toolpic/"));
  QCOMPARE(TSkinLayer::Instance().SkinName(), TSkinLayer::DefaultSkin());
  // Reading never creates the file.
  QVERIFY(!QFile::exists(panel.IniPath()));
}

void TestConfig::valuesFromFile() {
  // Section names match regardless of case ([main], [TERMINAL]). StatusBlend=0x20 reads as 32 and
  // Left=$10 as 16, while MistEnabled=maybe is no number and leaves the default.
  TPanelFixture panel(
      "[main]\r\nStatusBlend=0x20\r\nKillAlarmEnabled=0\r\nMistEnabled=maybe\r\n"
      "GCodeExtensions=.nc\r\nCurrentFolder=/srv/programs/\r\nToolPictureFolder=pics\r\n"
      "[TERMINAL]\r\nShowState=1\r\nLeft=$10\r\n[Jog]\r\nJogFeedPercent=75\r\n"
      "[Spindle]\r\nSpindleCCWManual=0\r\n");
  TfrmMain* main = panel.Main;
  QCOMPARE(main->StatusBlend, 32);
  QVERIFY(main->btnKillAlarm->isHidden());
  QVERIFY(!main->btnMist->isHidden());  // not a number: the default
  QCOMPARE(main->GCodeExtensions, QStringLiteral(".nc"));
  QCOMPARE(main->CurrentFolder, QStringLiteral("/srv/programs/"));
  // No separator is added after the folder.
  QCOMPARE(main->ToolPictureFolder, main->ProgramFolder + QStringLiteral("pics"));
  QVERIFY(main->GCodeSender->ShowState);
  QCOMPARE(main->TerminalLeft, 16);
  QCOMPARE(main->frmJogWindow->tbJogFeed->value(), 75);
  QVERIFY(main->frmSpindleSetup->btnCW->isEnabled());
  QVERIFY(!main->frmSpindleSetup->btnCCW->isEnabled());
}

void TestConfig::closeCommandKeepsOtherLines() {
  // The file carries a comment line, a section the panel does not use and [ComPort] in mixed case;
  // all of them must survive the rewrite.
  const QByteArray original =
      "; installed by the workshop\r\n[ComPort]\r\nPort=/dev/ttyUSB0\r\nBaudRate=115200\r\n"
      "[Workshop]\r\nOwner=Lathe 2\r\n[Main]\r\nTheme=\r\nStatusBlend=200\r\n";
  TPanelFixture panel(original);
  panel.Main->btnKillAlarm->hide();
  // What the panels show now is what the file keeps.
  panel.Main->frmJogWindow->tbJogFeed->setValue(30);
  panel.Main->frmSpindleSetup->btnCW->setEnabled(false);
  // This is the close command; it hides the main screen and writes the configuration file.
  panel.Main->Button1Click();
  QVERIFY(!panel.Main->isVisible());

  const QByteArray written = ReadFile(panel.IniPath());
  for (const QByteArray& line :
       {QByteArray("; installed by the workshop"), QByteArray("Port=/dev/ttyUSB0"),
        QByteArray("BaudRate=115200"), QByteArray("[Workshop]\r\nOwner=Lathe 2\r\n")})
    QVERIFY2(written.contains(line), line.constData());
  // [COMPORT] and [ComPort] are one section.
  QCOMPARE(written.toLower().count("[comport]"), 1);
  const TIniFile ini(panel.IniPath());
  // The port written is the fake port the panel opened, under its own key, while the original Port
  // line stays as it was.
  QCOMPARE(ini.ReadString("COMPORT", "GRBLComPort", {}), QStringLiteral("/dev/ttyFAKE0"));
  QCOMPARE(ini.ReadString("Main", "KillAlarmEnabled", {}), QStringLiteral("0"));
  // Values the original lacked are written from what the screens show: the flood button is
  // visible, so 1; the CW spindle button was disabled, so 0, while CCW stayed enabled, so 1.
  QCOMPARE(ini.ReadString("Main", "FloodEnabled", {}), QStringLiteral("1"));
  QCOMPARE(ini.ReadString("Main", "StatusBlend", {}), QStringLiteral("200"));
  // The empty Theme key is filled with the skin in use.
  QCOMPARE(ini.ReadString("Main", "Theme", {}), TSkinLayer::Instance().SkinName());
  QCOMPARE(ini.ReadString("Jog", "JogFeedPercent", {}), QStringLiteral("30"));
  QCOMPARE(ini.ReadString("Spindle", "SpindleCWManual", {}), QStringLiteral("0"));
  QCOMPARE(ini.ReadString("Spindle", "SpindleCCWManual", {}), QStringLiteral("1"));
  QCOMPARE(ini.ReadString("Terminal", "Visible", {}), QStringLiteral("0"));
  QCOMPARE(ini.ReadString("Main", "CurrentFolder", {}), panel.Main->ProgramFolder);
}

// Closing the window directly, not only through the close command, also writes the settings.
void TestConfig::closingTheWindowKeepsSettings() {
  TPanelFixture panel;
  panel.Main->StatusBlend = 99;
  QVERIFY(panel.Main->close());
  QCOMPARE(TIniFile(panel.IniPath()).ReadInteger("Main", "StatusBlend", 0), 99);
}

void TestConfig::noPort() {
  TBoxSeen seen;
  AnswerBox(seen);
  // The main screen is not shown and the port refuses to open, so the box's text must name the
  // port that was tried.
  TPanelFixture panel({}, false, false);
  QVERIFY(seen.text.startsWith(QStringLiteral("No COM port found. Check .INI file!")));
  QVERIFY2(seen.text.contains(QStringLiteral("/dev/ttyFAKE0")), qPrintable(seen.text));
  QCOMPARE(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Abort));
  QVERIFY(panel.Main->Terminated);
  // Ending writes nothing: not the configuration, not the controller.
  panel.Main->close();
  QVERIFY(!QFile::exists(panel.IniPath()));
  QVERIFY(panel.Port->Written.isEmpty());
}

// There is one row per data file whose absence must stop start-up. The two keyboard layout files
// are copied in every row and are never the one left out.
void TestConfig::missingDataFile_data() {
  QTest::addColumn<QString>("missing");
  for (const char* name :
       {"grbl_settings.txt", "grbl_tools.txt", "grbl_error.txt", "grbl_alarm.txt", "grbl_opt.txt"})
    QTest::newRow(name) << name;
}

void TestConfig::missingDataFile() {
  QFETCH(QString, missing);
  // A working directory with every data file but one.
  QTemporaryDir work;
  const QString home = QDir::currentPath();
  for (const char* name : {"grbl_settings.txt", "grbl_tools.txt", "grbl_error.txt",
                           "grbl_alarm.txt", "grbl_opt.txt", "kbdlayout.txt", "kbdnumpad.txt"})
    if (missing != name) QVERIFY(QFile::copy(name, work.filePath(name)));
  // Data files are read from the working directory, so it points at the prepared folder only while
  // the fixture is built and is restored right after.
  QVERIFY(QDir::setCurrent(work.path()));

  TBoxSeen seen;
  AnswerBox(seen);
  TPanelFixture panel({}, false);
  QDir::setCurrent(home);
  QVERIFY2(seen.text.contains(missing), qPrintable(seen.text));
  QVERIFY(panel.Main->Terminated);
  // A controller that greets now gets no answer: nothing is sent before
  // start-up has finished, and it never finished.
  panel.Receive({"Grbl 1.1h ['$' for help]"});
  QVERIFY(panel.Port->Written.isEmpty());
  panel.Main->close();
  QVERIFY(!QFile::exists(panel.IniPath()));
}

void TestConfig::inputDialogsAtStartUp() {
  // When built without showing the main screen, the text keyboard does not animate.
  TPanelFixture hidden({}, false);
  QVERIFY(!hidden.Main->frmInputString->Keyboard->Animate);

  TPanelFixture panel;
  TfrmMain* main = panel.Main;
  // Made in the start-up order, as dialogs of the main screen.
  const QList<QWidget*> order{
      main->frmLoadFile,  main->frmDialog,       main->frmEditSettings, main->frmMaskInput,
      main->frmBoolInput, main->frmNumInput,     main->frmToolLibrary,  main->frmMsgBox,
      main->frmTerminal,  main->frmInputString,  main->frmGCodeView,    main->frmJogWindow,
      main->frmGRBLVer,   main->frmSpindleSetup, main->frmOverride,     main->frmMessage};
  QList<qsizetype> places;
  for (QWidget* window : order) {
    QVERIFY(window);
    QCOMPARE(window->parentWidget(), main);
    // children() keeps creation order, so sorted indexes show the dialogs were made in the order
    // listed.
    places << main->children().indexOf(window);
  }
  QVERIFY(std::is_sorted(places.begin(), places.end()));
  QCOMPARE(main->frmMaskInput->size(), QSize(905, 331));
  QCOMPARE(main->frmBoolInput->size(), QSize(740, 295));
  QCOMPARE(main->frmNumInput->size(), QSize(585, 697));
  QCOMPARE(main->frmInputString->size(), QSize(1087, 606));
  // Both keyboards found their layout files; the text keyboard fades.
  QCOMPARE(main->frmNumInput->Keyboard->Layouts.size(), 1);
  QCOMPARE(main->frmInputString->Keyboard->Layouts.size(), 4);
  QVERIFY(main->frmInputString->Keyboard->Animate);
}

// Only a data file that cannot be opened ends the start. A blank or
// malformed line of the tool file is reported on the main screen, and the
// tools of the good lines are there.
void TestConfig::badToolLineDoesNotStopStartUp() {
  QTemporaryDir work;
  const QString home = QDir::currentPath();
  for (const char* name : {"grbl_settings.txt", "grbl_error.txt", "grbl_alarm.txt", "grbl_opt.txt",
                           "kbdlayout.txt", "kbdnumpad.txt"})
    QVERIFY(QFile::copy(name, work.filePath(name)));
  QFile tools(work.filePath("grbl_tools.txt"));
  QVERIFY(tools.open(QIODevice::WriteOnly));
  tools.write("TBS|Base|0,0,0|\r\nT1|Facing|1.25,0,-2.4|\r\n\r\nT2|Roughing|0.8,0,-12.5|\r\n");
  tools.close();
  QVERIFY(QDir::setCurrent(work.path()));
  TBoxSeen seen;
  AnswerBox(seen);
  TPanelFixture panel;
  QDir::setCurrent(home);
  // On failure, the message shows why start-up stopped.
  QVERIFY2(!panel.Main->Terminated, qPrintable(panel.Main->TerminateReason));
  // No message box appeared: a bad tool line is no reason to end start-up.
  QVERIFY(seen.text.isEmpty());
  QCOMPARE(panel.Main->GCodeSender->Tools.size(), size_t(3));
  QVERIFY2(panel.Main->lblError->text().contains(QStringLiteral("grbl_tools.txt: line 3 ('')")),
           qPrintable(panel.Main->lblError->text()));
}

// Runs the test class as the program's main. The moc include is needed because TestConfig declares
// Q_OBJECT in this source file.
QTEST_MAIN(TestConfig)
#include "tst_config.moc"
