// The controller screens against the controller simulator: settings changed
// in the editor reach the controller, a refused one goes back to what the
// controller holds, and the terminal shows the conversation. With
// VELMORA_SHOTS set to a folder, pictures of the three screens with
// the simulator's data are written there.
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

#include "answermodal.h"
#include "cnc.h"
#include "frmeditsettings.h"
#include "frmgrblver.h"
#include "frminputstring.h"
#include "frmnuminput.h"
#include "frmterminal.h"
#include "gcodesender.h"
#include "keeppicture.h"
#include "logview.h"
#include "panelpictures.h"
#include "panelwindows.h"
#include "picturebutton.h"
#include "simpanel.h"

namespace {

constexpr int Timeout = 30000;

int RowOf(const TCNC& cnc, const QString& number) {
  for (size_t i = 0; i < cnc.Settings.size(); ++i)
    if (cnc.Settings[i].Number == number) return int(i);
  return -1;
}

}  // namespace

class TestControllerSim : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { RegisterPanelFonts(); }
  void settingsReachTheController();
};

void TestControllerSim::settingsReachTheController() {
  TSimOptions options;
  options.TimeFactor = 100;
  TSimPanel panel(options);
  QString error;
  QVERIFY2(panel.Start(&error), qPrintable(error));
  TSimPty& sim = panel.Sim;
  QCOMPARE(sim.Model().Setting(110), 500.0);
  QCOMPARE(sim.Model().Setting(0), 10.0);
  TfrmMain* main = panel.Open();
  QVERIFY(!main->Terminated);
  TCNC& cnc = *main->CNC;
  QTRY_VERIFY_WITH_TIMEOUT(cnc.SettingsPhase == 2 && !cnc.Version.isEmpty(), Timeout);
  QTRY_VERIFY_WITH_TIMEOUT(cnc.State == "Idle" && cnc.PendingCommands.empty(), Timeout);
  QCOMPARE(cnc.GetSettingValue("110"), QStringLiteral("500.000"));

  // The operator opens the editor, types 742.5 for $110 and 2 for $0 (the
  // controller refuses a step pulse under 3 µs), and saves.
  TfrmEditSettings* editor = main->frmEditSettings;
  const auto typeInto = [main, editor](const QString& number, const QString& value) {
    editor->dgSettings->selectRow(RowOf(*main->CNC, number));
    AnswerNextModal([main, value](QWidget*) {
      main->frmNumInput->edtValue->setText(value);
      main->frmNumInput->done(QDialog::Accepted);
    });
    editor->btnEditSetting->click();
  };
  AnswerNextModal([&](QWidget*) {
    typeInto("0", "2");
    typeInto("110", "742.5");
    editor->SetTopRow(14);
    KeepPicture(editor, "settings-editor");
    editor->btnSave->click();
  });
  main->btnCNCSettings->click();

  QTRY_COMPARE_WITH_TIMEOUT(sim.Model().Setting(110), 742.5, Timeout);
  QCOMPARE(sim.Model().Setting(0), 10.0);
  // After the last write "$$" brings back what the controller holds: the
  // new rate as it lists it, and the refused step pulse as it was.
  QTRY_VERIFY_WITH_TIMEOUT(sim.Model().LinesReceived().endsWith("$$"), Timeout);
  QTRY_COMPARE_WITH_TIMEOUT(cnc.GetSettingValue("110"), QStringLiteral("742.500"), Timeout);
  QTRY_COMPARE_WITH_TIMEOUT(cnc.GetSettingValue("0"), QStringLiteral("10"), Timeout);
  QVERIFY(sim.Model().LinesReceived().contains("$110=742.5"));
  const QString refusal = QStringLiteral("Setting $0 Step pulse time - error:6 (");
  const QStringList messages = main->GCodeSender->Messages.All();
  QVERIFY(std::any_of(messages.begin(), messages.end(),
                      [&](const QString& message) { return message.startsWith(refusal); }));
  QCOMPARE(sim.Model().OverflowCount(), 0);

  // The information screen shows what the simulator reports.
  QString info;
  AnswerNextModal([&](QWidget*) {
    info = main->frmGRBLVer->memInfo->toPlainText();
    KeepPicture(main->frmGRBLVer, "controller-information");
    main->frmGRBLVer->btnClose->click();
  });
  main->lblGRBLVersionClick();
  QVERIFY2(info.startsWith(
               QStringLiteral("\nGRBL 1.1h.20190830 on %1\nOPT:V,15,128\n- ").arg(sim.SlavePath())),
           qPrintable(info));

  // The terminal with status traffic and a typed command.
  main->btnTermClick();
  main->frmTerminal->move(0, 0);
  main->frmTerminal->btnShowState->click();
  AnswerNextModal([main](QWidget*) {
    main->frmInputString->edtValue->setText("$G");
    main->frmInputString->done(QDialog::Accepted);
  });
  main->frmTerminal->btnEnterGCode->click();
  QTRY_VERIFY_WITH_TIMEOUT(main->frmTerminal->memLog->toPlainText().contains("[GC:G0 G54"),
                           Timeout);
  QTRY_VERIFY_WITH_TIMEOUT(main->frmTerminal->memLog->toPlainText().contains("<Idle|MPos:"),
                           Timeout);
  KeepPicture(main->frmTerminal, "terminal");

  main->GCodeSender->StatusTimer.stop();
  main->Button1Click();
}

QTEST_MAIN(TestControllerSim)
#include "tst_controller_sim.moc"
