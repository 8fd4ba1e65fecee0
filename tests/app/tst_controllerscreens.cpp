// The controller screens as the main screen opens them: the settings editor
// (only once every setting is known; Save writes, Cancel sends nothing, Save
// refused while a program runs), the information screen from the three
// touchable labels, and the terminal with its button and [Terminal] keys.
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTest>

#include "cnc.h"
#include "frmeditsettings.h"
#include "frmgrblver.h"
#include "frmnuminput.h"
#include "frmterminal.h"
#include "gcodesender.h"
#include "inifile.h"
#include "logview.h"
#include "panelfixture.h"
#include "readoutlabel.h"

namespace {

const QString IdleReport = QStringLiteral("<Idle|MPos:0.000,0.000,0.000|FS:0,0>");

// The answers of a controller that holds value for every described setting.
QStringList SettingAnswers(const TCNC& cnc) {
  QStringList lines;
  for (const TCNCSetting& setting : cnc.Settings)
    lines << QStringLiteral("$%1=%2").arg(
        setting.Number, setting.IsMask() || setting.IsBoolean() ? "0" : "500.000");
  return lines << QStringLiteral("ok");
}

// Greeted, every setting answered, idle, and the build information in.
void MakeReady(TPanelFixture& panel, bool withVersion = true) {
  panel.Greet();
  panel.Receive(SettingAnswers(*panel.Main->CNC));
  if (!withVersion) return;
  panel.Receive({IdleReport});  // the link asks for "$I" now
  panel.Receive({"[VER:1.1h.20190825:LATHE1]", "[OPT:VM,15,128]", "ok"});
  panel.TakeWritten();
}

// Runs touch on the next modal window and returns it (null when none
// opened before touch returned).
QWidget* OpenedBy(const std::function<void()>& touch, const std::function<void(QWidget*)>& answer) {
  QWidget* opened = nullptr;
  QTimer watcher;
  QObject::connect(&watcher, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || opened) return;
    opened = modal;
    answer(modal);
    if (modal->isVisible()) modal->close();
  });
  watcher.start(10);
  touch();
  return opened;
}

int RowOf(const TCNC& cnc, const QString& number) {
  for (size_t i = 0; i < cnc.Settings.size(); ++i)
    if (cnc.Settings[i].Number == number) return int(i);
  return -1;
}

// In the open editor: select the setting, type value into the numeric dialog.
void EditNumber(TfrmMain* main, const QString& number, const QString& value) {
  TfrmEditSettings* editor = main->frmEditSettings;
  editor->dgSettings->selectRow(RowOf(*main->CNC, number));
  OpenedBy([editor] { editor->btnEditSetting->click(); },
           [main, value](QWidget*) {
             main->frmNumInput->edtValue->setText(value);
             main->frmNumInput->done(QDialog::Accepted);
           });
}

// Opens the editor from the main screen, types value for the setting and
// closes the editor with close (btnSave or btnCancel).
void EditAndClose(TfrmMain* main, const QString& number, const QString& value,
                  QPushButton* TfrmEditSettings::*close) {
  OpenedBy([main] { main->btnCNCSettings->click(); },
           [main, number, value, close](QWidget*) {
             EditNumber(main, number, value);
             (main->frmEditSettings->*close)->click();
           });
}

QStringList SettingLines(const QStringList& written) {
  QStringList settings;
  for (const QString& line : written)
    if (line.startsWith(u'$')) settings << line;
  return settings;
}

}  // namespace

class TestControllerScreens : public QObject {
  Q_OBJECT

 private slots:
  // The screens are made in the start-up order (checked with the others at
  // start-up) and handed what they use.
  void handedWhatTheyUse() {
    TPanelFixture panel;
    TfrmMain* main = panel.Main;
    QVERIFY(main->frmTerminal->isWindow());
    QCOMPARE(main->frmEditSettings->frmNumInput, main->frmNumInput);
    QCOMPARE(main->frmTerminal->frmInputString, main->frmInputString);
    QCOMPARE(main->frmGRBLVer->GCodeSender, main->GCodeSender.get());
    QCOMPARE(main->frmTerminal->GCodeSender, main->GCodeSender.get());
    QCOMPARE(main->frmTerminal->memLog->Log(), &main->GCodeSender->Log);
  }

  void settingsEditorOnlyOnceEverySettingIsKnown() {
    TPanelFixture panel;
    TfrmMain* main = panel.Main;
    panel.Greet();
    const auto touch = [main] { main->btnCNCSettings->click(); };
    const auto cancel = [](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); };
    QCOMPARE(OpenedBy(touch, cancel), nullptr);
    panel.Receive(SettingAnswers(*main->CNC));
    QCOMPARE(main->CNC->SettingsPhase, quint8(2));
    QCOMPARE(OpenedBy(touch, cancel), main->frmEditSettings);
    QCOMPARE(main->frmEditSettings->Settings, &main->CNC->Settings);
    QCOMPARE(main->frmEditSettings->dgSettings->model()->rowCount(),
             int(main->CNC->Settings.size()));
  }

  // Save writes every setting, one at a time, and then asks for "$$".
  void saveWritesTheSettings() {
    TPanelFixture panel;
    TfrmMain* main = panel.Main;
    MakeReady(panel);
    EditAndClose(main, "110", "600", &TfrmEditSettings::btnSave);
    QCOMPARE(main->CNC->GetSettingValue("110"), QStringLiteral("600"));
    QStringList written = panel.Port->TakeLines();
    QCOMPARE(written.size(), 1);  // one at a time
    const size_t count = main->CNC->Settings.size();
    for (size_t i = 1; i <= count; ++i) {
      panel.Receive({"ok"});
      written += panel.Port->TakeLines();
    }
    QCOMPARE(written.size(), int(count) + 1);
    QVERIFY(written.contains("$110=600"));
    QCOMPARE(written.first(), QStringLiteral("$0=500.000"));
    QCOMPARE(written.last(), QStringLiteral("$$"));
  }

  // Cancel keeps the edit in the list and sends nothing; the next Save
  // writes it.
  void cancelKeepsTheEditAndSendsNothing() {
    TPanelFixture panel;
    TfrmMain* main = panel.Main;
    MakeReady(panel);
    EditAndClose(main, "110", "600", &TfrmEditSettings::btnCancel);
    QCOMPARE(panel.Port->TakeLines(), QStringList());
    QCOMPARE(main->CNC->GetSettingValue("110"), QStringLiteral("600"));
    QString shown;
    OpenedBy([main] { main->btnCNCSettings->click(); },
             [main, &shown](QWidget*) {
               const int row = RowOf(*main->CNC, "110");
               shown = main->frmEditSettings->dgSettings->model()->index(row, 2).data().toString();
               main->frmEditSettings->btnSave->click();
             });
    QCOMPARE(shown, QStringLiteral("600"));
    QCOMPARE(main->CNC->SettingWritesWaiting(), main->CNC->Settings.size() - 1);
  }

  // The controller answers a setting with an error unless it is Idle or in
  // Alarm, and an error stops a run: Save then writes nothing, says why,
  // and keeps the edit for later.
  void saveRefusedWhileBusy_data() {
    QTest::addColumn<bool>("run");
    QTest::addColumn<QString>("report");
    QTest::addColumn<QString>("message");
    const QString running = QStringLiteral(
        "SETTINGS NOT SAVED WHILE A PROGRAM RUNS, HOLDS OR WAITS FOR A TOOL CHANGE; THE CHANGES "
        "ARE KEPT FOR THE NEXT SAVE");
    QTest::newRow("program running") << true << "<Run|MPos:0.000,0.000,0.000|FS:100,0>" << running;
    QTest::newRow("program held") << true << "<Hold:0|MPos:0.000,0.000,0.000|FS:0,0>" << running;
    QTest::newRow("controller jogging")
        << false << "<Jog|MPos:0.000,0.000,0.000|FS:100,0>"
        << "SETTINGS NOT SAVED: THE CONTROLLER IS IN JOG, IT TAKES THEM ONLY IN IDLE OR ALARM; "
           "THE CHANGES ARE KEPT FOR THE NEXT SAVE";
  }
  void saveRefusedWhileBusy() {
    QFETCH(bool, run);
    QFETCH(QString, report);
    QFETCH(QString, message);
    TPanelFixture panel;
    TfrmMain* main = panel.Main;
    MakeReady(panel);
    if (run) {
      QVERIFY(main->GCodeSender->LoadProgram("example.gcode"));
      main->btnRunGCode->click();
      QCOMPARE(main->GCodeSender->Status, gcsRun);
    }
    const auto save = [main] { EditAndClose(main, "110", "600", &TfrmEditSettings::btnSave); };
    // A hold opens the hold notice; the editor is used while it is open.
    if (!OpenedBy([&] { panel.Receive({report}); }, [&](QWidget*) { save(); })) save();
    QCOMPARE(SettingLines(panel.Port->TakeLines()), QStringList());
    QCOMPARE(main->CNC->SettingWritesWaiting(), size_t(0));
    QVERIFY(main->GCodeSender->Messages.All().contains(message));
    QCOMPARE(main->CNC->GetSettingValue("110"), QStringLiteral("600"));
  }

  void labelsOpenInformationOnceVersionIsKnown_data() {
    QTest::addColumn<QString>("label");
    QTest::newRow("version") << "lblGRBLVersion";
    QTest::newRow("state") << "lblStatusSmall";
    QTest::newRow("tool") << "lblCurrentTool";
  }
  void labelsOpenInformationOnceVersionIsKnown() {
    QFETCH(QString, label);
    TPanelFixture panel;
    TfrmMain* main = panel.Main;
    auto* touched = main->findChild<TReadoutLabel*>(label);
    QVERIFY(touched);
    const auto touch = [touched] { QTest::mouseClick(touched, Qt::LeftButton); };
    QString text;
    const auto read = [main, &text](QWidget* modal) {
      text = main->frmGRBLVer->memInfo->toPlainText();
      static_cast<QDialog*>(modal)->accept();
    };
    MakeReady(panel, false);
    QCOMPARE(OpenedBy(touch, read), nullptr);
    panel.Receive({IdleReport, "[VER:1.1h.20190825:LATHE1]", "[OPT:VM,15,128]", "ok"});
    QCOMPARE(OpenedBy(touch, read), main->frmGRBLVer);
    QVERIFY2(text.startsWith("LATHE1\nGRBL 1.1h.20190825 on /dev/ttyFAKE0\nOPT:VM,15,128\n"),
             qPrintable(text));
  }

  void terminalButtonShowsAndHides() {
    TPanelFixture panel;
    TfrmMain* main = panel.Main;
    QVERIFY(main->frmTerminal->isHidden());
    main->btnTerm->click();
    QVERIFY(main->frmTerminal->isVisible());
    QVERIFY(main->btnTerm->Pressed());
    QCOMPARE(main->focusWidget(), nullptr);
    main->btnTerm->click();
    QVERIFY(main->frmTerminal->isHidden());
    QVERIFY(!main->btnTerm->Pressed());
    // Closed by its own Close button, the terminal releases btnTerm.
    main->btnTerm->click();
    main->frmTerminal->btnClose->click();
    QVERIFY(main->frmTerminal->isHidden());
    QVERIFY(!main->btnTerm->Pressed());
  }

  // Shown at start-up by [Terminal] Visible, the terminal releases btnTerm
  // when closed before btnTerm was ever touched.
  void terminalKeysReadAtShowWrittenAtClose() {
    TPanelFixture panel("[Terminal]\r\nLeft=120\r\nTop=40\r\nShowState=1\r\nVisible=1\r\n");
    TfrmMain* main = panel.Main;
    QCOMPARE(main->frmTerminal->pos(), QPoint(120, 40));
    QVERIFY(main->frmTerminal->isVisible());
    QVERIFY(main->btnTerm->Pressed());
    QVERIFY(main->GCodeSender->ShowState);
    QVERIFY(main->frmTerminal->btnShowState->Pressed());

    main->frmTerminal->move(200, 60);
    main->frmTerminal->btnShowState->click();
    main->frmTerminal->btnClose->click();
    QVERIFY(!main->btnTerm->Pressed());
    main->Button1Click();
    const TIniFile ini(panel.IniPath());
    QCOMPARE(ini.ReadInteger("Terminal", "Left", -1), 200);
    QCOMPARE(ini.ReadInteger("Terminal", "Top", -1), 60);
    QCOMPARE(ini.ReadString("Terminal", "ShowState", {}), QStringLiteral("0"));
    QCOMPARE(ini.ReadString("Terminal", "Visible", {}), QStringLiteral("0"));
  }

  // A place saved on a screen that is no longer there opens on this one.
  void terminalPlaceOffScreenIsBroughtBack() {
    TPanelFixture panel("[Terminal]\r\nLeft=5000\r\nTop=-3000\r\nVisible=1\r\n");
    const QRect screen = panel.Main->screen()->availableGeometry();
    const QRect terminal = panel.Main->frmTerminal->frameGeometry();
    QVERIFY2(screen.contains(terminal.topLeft()) || terminal.topLeft() == screen.topLeft(),
             qPrintable(QStringLiteral("%1,%2").arg(terminal.x()).arg(terminal.y())));
    QVERIFY(terminal.intersects(screen));
  }

  // What was logged before the main screen showed is in the terminal, and
  // whatever is logged later follows.
  void terminalShowsTheLogFromTheStart() {
    TPanelFixture panel({}, false);
    TfrmMain* main = panel.Main;
    panel.Greet();
    main->show();
    main->GCodeSender->StatusTimer.stop();
    TLogView* view = main->frmTerminal->memLog;
    main->btnTerm->click();
    // The greeting waited in the port until start-up had finished.
    QTRY_VERIFY(view->toPlainText().contains("Grbl 1.1h ['$' for help]"));
    panel.Receive({"[MSG:Caution: Unlocked]"});
    QTRY_VERIFY(view->toPlainText().endsWith("[MSG:Caution: Unlocked]"));
  }
};

QTEST_MAIN(TestControllerScreens)
#include "tst_controllerscreens.moc"
