// The controller information screen on the real link and sender: the text
// built from the build information, and the change of the machine name.
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

#include "answermodal.h"
#include "frmgrblver.h"
#include "frminputstring.h"
#include "picturebutton.h"
#include "promptlabel.h"
#include "senderrig.h"

namespace {

// The catalog starts with a "Code|Text" header, then one option letter and its text per line,
// separated by '|'.
const QByteArray OptionCatalog =
    "Code|Text\nV|Variable spindle speed\nN|Line numbers\nM|Mist coolant M7\n"
    "Z|Homing force origin\nL|Homing initial lock\n";

}  // namespace

class TestGRBLVer : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    Rig = std::make_unique<TSenderRig>();
    // The column is forced to 0 here because refreshInfo expects the screen to set it to 1.
    Rig->Sender.OptionCatalog = Rig->MakeCatalog("opt.txt", OptionCatalog);
    Rig->Sender.OptionCatalog->Column = 0;  // the screen sets the text column itself
    InputString = std::make_unique<TfrmInputString>();
    Screen = std::make_unique<TfrmGRBLVer>();
    Screen->GCodeSender = &Rig->Sender;
    Screen->frmInputString = InputString.get();
  }
  // The screen is released first because it points at the sender and the text dialog.
  void cleanup() {
    Screen.reset();
    InputString.reset();
    Rig.reset();
  }

  void refreshInfo_data() {
    QTest::addColumn<QByteArray>("buildInfo");  // the controller's answer to "$I"
    QTest::addColumn<QStringList>("lines");
    // The second line joins the version from VER with the port's name.
    const QString version = QStringLiteral("GRBL 1.1h.20190825 on fake0");
    // The lines are: the name after VER's last colon, the version, the OPT field without brackets,
    // one "- text" per letter in order, then the two numbers after the letters.
    QTest::newRow("five known options")
        << QByteArray("[VER:1.1h.20190825:LATHE1]\r\n[OPT:VNMZL,15,128]\r\nok\r\n")
        << QStringList{"LATHE1",
                       version,
                       "OPT:VNMZL,15,128",
                       "- Variable spindle speed",
                       "- Line numbers",
                       "- Mist coolant M7",
                       "- Homing force origin",
                       "- Homing initial lock",
                       "- Total usable planner blocks: 15",
                       "- Serial RX buffer bytes: 128"};
    // Without an OPT line, that line and both numbers are left blank and no option lines appear.
    QTest::newRow("no options line")
        << QByteArray("[VER:1.1h.20190825:]\r\nok\r\n")
        << QStringList{"", version, "",
                       "- Total usable planner blocks: ", "- Serial RX buffer bytes: "};
    QTest::newRow("no option letters")
        << QByteArray("[VER:1.1h.20190825:]\r\n[OPT:,15,128]\r\nok\r\n")
        << QStringList{"", version, "OPT:,15,128", "- Total usable planner blocks: 15",
                       "- Serial RX buffer bytes: 128"};
    // A letter missing from the catalog is shown as "<?X?>".
    QTest::newRow("letter not in the catalog")
        << QByteArray("[VER:1.1h.20190825:]\r\n[OPT:VX,15,254]\r\nok\r\n")
        << QStringList{"",
                       version,
                       "OPT:VX,15,254",
                       "- Variable spindle speed",
                       "- <?X?>",
                       "- Total usable planner blocks: 15",
                       "- Serial RX buffer bytes: 254"};
  }
  void refreshInfo() {
    QFETCH(QByteArray, buildInfo);
    QFETCH(QStringList, lines);
    // The build information arrives before show(), and the text is built when the screen opens.
    Rig->Port.Receive(buildInfo);
    Screen->show();
    QCOMPARE(Screen->memInfo->toPlainText().split(u'\n'), lines);
    QCOMPARE(Rig->Sender.OptionCatalog->Column, 1);
  }

  // The name goes out as "$I=name" tagged "#user", then "$I" asks for the
  // build information again; the text shows the new name only after that
  // answer, at the next opening. The text dialog keeps its last prompt.
  void renameSendsNameThenAsksForBuildInfo() {
    Rig->Port.Receive("[VER:1.1h.20190825:OLD]\r\n[OPT:V,15,128]\r\n");
    QString line;
    // The text dialog is first run once with another prompt and rejected, which shows that the
    // rename later reuses the prompt it last had.
    AnswerNextDialog(QDialog::Rejected);
    InputString->Execute(QStringLiteral("Enter G-Code"), line);
    Screen->show();

    QString prompt, offered;
    AnswerNextModal([&](QWidget*) {
      prompt = InputString->lblCaption->text();
      offered = InputString->edtValue->text();
      InputString->edtValue->setText(QStringLiteral("LATHE"));
      InputString->done(QDialog::Accepted);
    });
    Screen->btnChangeName->click();
    QCOMPARE(prompt, QStringLiteral("Enter G-Code"));
    QCOMPARE(offered, QStringLiteral("OLD"));
    QCOMPARE(Rig->Port.TakeLines(), (QStringList{"$I=LATHE", "$I"}));
    QCOMPARE(Rig->CNC.PendingCommands.size(), size_t(2));
    QCOMPARE(Rig->CNC.PendingCommands[0].Tag, QStringLiteral("#user"));
    QCOMPARE(Rig->CNC.PendingCommands[1].Tag, QStringLiteral("#build info"));
    // Until the controller answers and the screen reopens, the first line still shows the old
    // name.
    QCOMPARE(Screen->memInfo->toPlainText().section(u'\n', 0, 0), QStringLiteral("OLD"));

    // The "ok" answers "$I=LATHE", and the rest answers "$I".
    Rig->Port.Receive("ok\r\n[VER:1.1h.20190825:LATHE]\r\n[OPT:V,15,128]\r\nok\r\n");
    Screen->hide();
    Screen->show();
    QCOMPARE(Screen->memInfo->toPlainText().section(u'\n', 0, 0), QStringLiteral("LATHE"));
  }

  void renameCancelledSendsNothing() {
    Screen->show();
    // The name dialog is rejected, so no line may be written to the port.
    AnswerNextDialog(QDialog::Rejected);
    Screen->btnChangeName->click();
    QCOMPARE(Rig->Port.TakeLines(), QStringList());
  }

  void closeAnswersOk() {
    Screen->show();
    Screen->btnClose->click();
    QVERIFY(Screen->isHidden());
    QCOMPARE(Screen->result(), int(QDialog::Accepted));
    // The button text is checked against its exact wording.
    QCOMPARE(Screen->btnClose->text(), QStringLiteral("WELL YOU GIT IT!"));
  }

 private:
  std::unique_ptr<TSenderRig> Rig;
  std::unique_ptr<TfrmInputString> InputString;
  std::unique_ptr<TfrmGRBLVer> Screen;
};

QTEST_MAIN(TestGRBLVer)
#include "tst_grblver.moc"
