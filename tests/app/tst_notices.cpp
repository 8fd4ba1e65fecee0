// The main screen's commands and the notices they open: what each answer
// sends to the controller, the tool-change prompt's text and layout, the
// tool offered by a program's file name.
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "cnc.h"
#include "frmdialog.h"
#include "frmholddialog.h"
#include "frmmessage.h"
#include "frmmsgbox.h"
#include "frmreset.h"
#include "frmtoolchange.h"
#include "gcodesender.h"
#include "panelfixture.h"
#include "panelpictures.h"
#include "readoutlabel.h"

// Each test builds its own fixture, brings the controller to a state through Receive, then
// triggers a main-screen command and answers the notice it opens from inside that notice's exec.
// AnswerNextModal answers one notice, and TNoticeAnswerer answers every notice while it lives.
// What the notice showed is captured into locals and compared after the triggering call returns,
// since that call waits until the notice closes. Bytes sent to the controller are read with
// TakeWritten, which also drains them, so two calls in a row see only what went out between them.
// Each _data function lists cases as rows, which the matching test fetches by column name.
class TestNotices : public QObject {
  Q_OBJECT

 private slots:
  void holdNotice_data();
  void holdNotice();
  void doorWithThePanelIdle_data();
  void doorWithThePanelIdle();
  void resetNotice_data();
  void resetNotice();
  void toolChangePrompt_data();
  void toolChangePrompt();
  void homingNoticeClosesOnAcknowledgement();
  void toolOfferedByFileName_data();
  void toolOfferedByFileName();
  void coolantButtons_data();
  void coolantButtons();
  void runRefused_data();
  void runRefused();
  void messageThatStoppedTheRunStaysShown_data();
  void messageThatStoppedTheRunStaysShown();
  void lostConnectionClosesSendingNotices_data();
  void lostConnectionClosesSendingNotices();
  void lostConnectionDuringToolPromptShowsTheLoss();
  void windowsShowTheirTitle();
  void panelBesideReadout();
  void dragByLabel();
};

namespace {

// An idle, greeted controller with nothing written since.
void MakeIdle(TPanelFixture& panel, const QString& accessories = {}) {
  panel.Greet();
  // With no accessories the report carries neither Ov nor A. With them, the A: field lists the
  // given letters, which the coolant rows use to start with flood (F) or mist (SM) shown on.
  panel.Receive(
      {accessories.isEmpty()
           ? QStringLiteral("<Idle|MPos:0,0,0|FS:0,0>")
           : QStringLiteral("<Idle|MPos:0,0,0|FS:0,0|Ov:100,100,100|A:%1>").arg(accessories)});
  panel.Main->CNC->PendingCommands.clear();
  panel.TakeWritten();
}

// Answers every notice that opens while it lives (from the event loop, so
// from inside the notice's exec()) and notes the last one.
class TNoticeAnswerer {
 public:
  // Polls every 10 ms from the event loop, which keeps running inside a notice's exec. A tick that
  // finds a visible modal widget records it, hands it to Answer, and closes it if Answer left it
  // open.
  explicit TNoticeAnswerer(std::function<void(QWidget* modal)> answer) : Answer(std::move(answer)) {
    QObject::connect(&Timer, &QTimer::timeout, [this] {
      QWidget* modal = QApplication::activeModalWidget();
      // No modal widget, or a hidden one, means nothing to answer on this tick.
      if (!modal || !modal->isVisible()) return;
      Opened = modal;
      Answer(modal);
      // Closing a notice the callback chose to ignore keeps the exec that opened it from waiting
      // forever.
      if (modal->isVisible()) modal->close();
    });
    Timer.start(10);
  }
  // The last notice handed to Answer, nullptr until one opens; a test may set it back to nullptr
  // to watch for a new one.
  QWidget* Opened = nullptr;

 private:
  std::function<void(QWidget* modal)> Answer;
  // A member, so polling stops when the answerer goes out of scope at the end of the test.
  QTimer Timer;
};

}  // namespace

// The safety door with no run: while the door is open or the machine
// parks, the door picture says what goes on and no notice asks; once the
// door is closed (Door:0) the hold notice opens and its Continue sends the
// "~" the controller takes there.
void TestNotices::doorWithThePanelIdle_data() {
  // Each report is a state and its pins, split at the first '|', which the test wraps into a full
  // status line. note is StatusNote, read while the hold notice is open for the row that opens it,
  // and after the last report for the rest.
  QTest::addColumn<QStringList>("reports");
  QTest::addColumn<bool>("noticeOpens");
  QTest::addColumn<QByteArray>("written");
  QTest::addColumn<QString>("note");
  QTest::newRow("opened, stopping")
      << QStringList{"Door:2|Pn:D"} << false << QByteArray() << "opened, stopping";
  QTest::newRow("open") << QStringList{"Door:2|Pn:D", "Door:1|Pn:D"} << false << QByteArray()
                        << "open, close it to resume";
  // Door:2, then Door:1, then Door:0: only this row reaches the closed door that opens the hold
  // notice, whose Continue writes '~'.
  QTest::newRow("closed: continue resumes") << QStringList{"Door:2|Pn:D", "Door:1|Pn:D", "Door:0"}
                                            << true << QByteArray("~") << "closed, ready to resume";
  QTest::newRow("closed, resuming")
      << QStringList{"Door:3"} << false << QByteArray() << "closed, resuming";
}

void TestNotices::doorWithThePanelIdle() {
  QFETCH(QStringList, reports);
  QFETCH(bool, noticeOpens);
  QFETCH(QByteArray, written);
  QFETCH(QString, note);
  TPanelFixture panel;
  MakeIdle(panel);
  TfrmMain* main = panel.Main;
  QString noteWhileAsked;
  // Answers only the hold notice. StatusNote is read before Continue is clicked, so the note
  // checked is the one shown while the operator is asked.
  TNoticeAnswerer answerer([&](QWidget* modal) {
    if (modal != main->frmHoldDialog) return;
    noteWhileAsked = main->StatusNote;
    main->frmHoldDialog->btnContinue->click();
  });
  for (const QString& report : reports) {
    // 'Door:2|Pn:D' gives state 'Door:2' and pins 'Pn:D'; 'Door:0' has no '|', so pins is empty
    // and no extra field is added.
    const QString state = report.section(u'|', 0, 0);
    const QString pins = report.section(u'|', 1);
    panel.Receive({QStringLiteral("<%1|MPos:0,0,0|FS:0,0%2>")
                       .arg(state, pins.isEmpty() ? QString() : u'|' + pins)});
  }
  // The hold notice must be the notice seen for the closed row, and no notice at all may open for
  // the others.
  QCOMPARE(answerer.Opened, noticeOpens ? static_cast<QWidget*>(main->frmHoldDialog) : nullptr);
  QCOMPARE(panel.TakeWritten(), written);
  // Every row keeps the door picture, with or without a notice.
  QVERIFY(main->StatusPicture == StatusPicture(StatusPictureDoor));
  QCOMPARE(noticeOpens ? noteWhileAsked : main->StatusNote, note);
  if (!noticeOpens) return;
  // The resume goes on as the firmware reports it: no notice asks again.
  answerer.Opened = nullptr;
  panel.Receive({"<Door:3|MPos:0,0,0|FS:0,0>", "<Idle|MPos:0,0,0|FS:0,0>"});
  QCOMPARE(answerer.Opened, nullptr);
  QVERIFY(panel.TakeWritten().isEmpty());
}

// The controller reports the hold as decelerating (Hold:1) or complete
// (Hold:0) when the operator answers. Continue's "~" waits for the completed
// hold: the firmware ignores a resume while decelerating. Stop holds again
// and resets only on a completed hold reported after that: a state read
// before may be stale (a resume since), and a reset while moving loses the
// position.
void TestNotices::holdNotice_data() {
  // written holds the bytes up to the answer, starting with the '!' that btnStopGCode sends to
  // open the notice. writtenOnHoldComplete holds what goes out only once a later Hold:0 report
  // arrives. The stop rows write '!!', a fresh hold after the first, and the reset byte follows
  // only on that later Hold:0. status is the sender's state right after the answer.
  QTest::addColumn<QString>("answer");
  QTest::addColumn<QString>("state");
  QTest::addColumn<QByteArray>("written");
  QTest::addColumn<QByteArray>("writtenOnHoldComplete");
  QTest::addColumn<int>("status");
  QTest::newRow("continue resumes") << "continue"
                                    << "Hold:0" << QByteArray("!~") << QByteArray() << int(gcsIdle);
  // With Hold:1 Continue sends nothing at once; its '~' goes out on the Hold:0 that the test feeds
  // afterwards.
  QTest::newRow("continue while decelerating")
      << "continue"
      << "Hold:1" << QByteArray("!") << QByteArray("~") << int(gcsIdle);
  QTest::newRow("stop resets") << "stop"
                               << "Hold:0" << QByteArray("!!") << QByteArray("\x18")
                               << int(gcsStop);
  QTest::newRow("stop while decelerating")
      << "stop"
      << "Hold:1" << QByteArray("!!") << QByteArray("\x18") << int(gcsStop);
  QTest::newRow("closing resets like stop")
      << "close"
      << "Hold:0" << QByteArray("!!") << QByteArray("\x18") << int(gcsStop);
  // The byte between '!' and '~' is what btnSpindleStop sends. The notice is still open after it,
  // and the row then clicks Continue.
  QTest::newRow("spindle stop keeps the notice open")
      << "spindle"
      << "Hold:0" << QByteArray("!\x9e~") << QByteArray() << int(gcsIdle);
}

void TestNotices::holdNotice() {
  QFETCH(QString, answer);
  QFETCH(QString, state);
  QFETCH(QByteArray, written);
  QFETCH(QByteArray, writtenOnHoldComplete);
  QFETCH(int, status);
  TPanelFixture panel;
  MakeIdle(panel);
  TfrmHoldDialog* hold = panel.Main->frmHoldDialog;
  bool openAfterSpindleStop = false;
  // The report is fed inside the notice, so the state the controller gives is known before the
  // button is clicked.
  AnswerNextModal([&](QWidget* modal) {
    QCOMPARE(modal, hold);
    panel.Receive({QStringLiteral("<%1|MPos:0,0,0|FS:0,0>").arg(state)});
    if (answer == "continue") hold->btnContinue->click();
    if (answer == "stop") hold->btnStop->click();
    if (answer == "close") hold->close();
    if (answer == "spindle") {
      hold->btnSpindleStop->click();
      openAfterSpindleStop = hold->isVisible();
      hold->btnContinue->click();
    }
  });
  panel.Main->btnStopGCode->click();  // returns when the notice is answered
  QCOMPARE(panel.TakeWritten(), written);
  QCOMPARE(int(panel.Main->GCodeSender->Status), status);
  // The completed hold: a delayed '~' or the reset byte goes out only now, and nothing does for
  // rows already resolved.
  panel.Receive({QStringLiteral("<Hold:0|MPos:0,0,0|FS:0,0>")});
  QCOMPARE(panel.TakeWritten(), writtenOnHoldComplete);
  QCOMPARE(openAfterSpindleStop, answer == "spindle");
  QCOMPARE(hold->windowTitle(), QStringLiteral("Hold Dialog"));
}

void TestNotices::resetNotice_data() {
  QTest::addColumn<bool>("reset");
  QTest::addColumn<QByteArray>("written");
  QTest::newRow("reset") << true << QByteArray("\x18");
  QTest::newRow("closed otherwise") << false << QByteArray();
}

void TestNotices::resetNotice() {
  QFETCH(bool, reset);
  QFETCH(QByteArray, written);
  TPanelFixture panel;
  MakeIdle(panel);
  panel.Main->CNC->SendCommand(QStringLiteral("G0X1"), QStringLiteral("3"));
  panel.Receive({"ALARM:2"});
  panel.TakeWritten();

  TfrmReset* notice = panel.Main->frmReset;
  QString alarmText, messageText;
  // Set up only after the alarm was received, so the notice is expected to open on the message
  // that follows it.
  AnswerNextModal([&](QWidget* modal) {
    QCOMPARE(modal, notice);
    alarmText = notice->lblAlarmText->text();
    messageText = notice->lblMessage->text();
    if (reset)
      notice->btnReset->click();
    else
      notice->close();
  });
  panel.Receive({"[MSG:Reset to continue]"});
  // Only the prefix is compared; the alarm's description follows the '('.
  QVERIFY2(alarmText.startsWith(QStringLiteral("Line 3 - ALARM:2 (")), qPrintable(alarmText));
  // The label keeps the space that follows the colon in the controller's message.
  QCOMPARE(messageText, QStringLiteral(" Reset to continue"));
  QCOMPARE(panel.TakeWritten(), written);
}

void TestNotices::toolChangePrompt_data() {
  // caption is the label text: the line, a newline-return pair and the tool's table description.
  // picture says whether the tool has an image, and answer is what ToolChangeRequest returns.
  // Confirming T2 writes a hold, a G92 line and the resume; refusing, or a tool missing from the
  // table, writes only the hold and resume.
  QTest::addColumn<QString>("line");
  QTest::addColumn<bool>("confirm");
  QTest::addColumn<QString>("caption");
  QTest::addColumn<bool>("picture");
  QTest::addColumn<bool>("answer");
  QTest::addColumn<QByteArray>("written");
  QTest::newRow("confirmed, first tool after start")
      << "M6T2" << true << "Please change instrument to M6T2 \n\rOutside roughing DCMT 55 deg"
      << true << true << QByteArray("!G92 X0.800 Y0.000 Z-12.500\n~");
  QTest::newRow("refused") << "T1" << false
                           << "Please change instrument to T1 \n\rFacing tool CNMG 80 deg" << true
                           << false << QByteArray("!~");
  QTest::newRow("tool not in the table")
      << "T9" << false << "Please change instrument to T9 \n\rThis tool is not in the tool table"
      << false << false << QByteArray("!~");
}

void TestNotices::toolChangePrompt() {
  QFETCH(QString, line);
  QFETCH(bool, confirm);
  QFETCH(QString, caption);
  QFETCH(bool, picture);
  QFETCH(bool, answer);
  QFETCH(QByteArray, written);
  TPanelFixture panel;
  MakeIdle(panel);
  TfrmToolChange* prompt = panel.Main->frmToolChange;
  QString shownCaption;
  bool pictureShown = false, continueEnabled = false;
  QRect pictureRect, buttonsRect;
  int clientHeight = 0;
  // Everything is read while the prompt is open, since it may be hidden or moved once answered.
  AnswerNextModal([&](QWidget* modal) {
    QCOMPARE(modal, prompt);
    shownCaption = prompt->lblCaption->text();
    pictureShown = prompt->imgTool->isVisible();
    pictureRect = prompt->imgTool->geometry();
    buttonsRect = prompt->spnButtons->geometry();
    clientHeight = prompt->height();
    continueEnabled = prompt->btnContinue->isEnabled();
    if (confirm)
      prompt->btnContinue->click();
    else
      prompt->btnStop->click();
  });
  // Returns only after the prompt is answered, with true only if the change was confirmed.
  QCOMPARE(panel.Main->ToolChangeRequest(line), answer);
  QCOMPARE(shownCaption, caption);
  QCOMPARE(pictureShown, picture);
  // Continue is disabled only for T9, the tool missing from the table, so that row can only be
  // stopped.
  QCOMPARE(continueEnabled, line != "T9");
  QCOMPARE(prompt->width(), 827);
  // Picture 16 below the text, buttons 16 below the picture (or where the
  // picture would be), window down to the buttons' bottom.
  QCOMPARE(pictureRect.top(), 153);
  if (picture) {
    QVERIFY(pictureRect.height() > 0);
    QCOMPARE(buttonsRect.top(), pictureRect.bottom() + 1 + 16);
  } else {
    // Without a picture the buttons take the picture's top, 153, and the window ends at 378, so
    // the button strip is 225 high.
    QCOMPARE(buttonsRect.top(), 153);
    QCOMPARE(clientHeight, 378);
  }
  QCOMPARE(clientHeight, buttonsRect.bottom() + 1);
  panel.Receive({QStringLiteral("<Hold:0|MPos:0,0,0|FS:0,0>")});  // the "~" waits for this
  QCOMPARE(panel.TakeWritten(), written);
  // A refused or impossible change leaves the sender stopped.
  if (!answer) QCOMPARE(int(panel.Main->GCodeSender->Status), int(gcsStop));
}

void TestNotices::homingNoticeClosesOnAcknowledgement() {
  TPanelFixture panel;
  MakeIdle(panel);
  QString text;
  bool pressedWhileHoming = false;
  // The callback clicks nothing and only feeds the controller's 'ok', so the notice has to close
  // on that acknowledgement.
  AnswerNextModal([&](QWidget* modal) {
    QCOMPARE(modal, panel.Main->frmMessage);
    text = panel.Main->frmMessage->lblMessage->text();
    // btnHome shows pressed while the homing notice is open and must be released afterwards.
    pressedWhileHoming = panel.Main->btnHome->Pressed();
    panel.Receive({"ok"});  // the homing cycle is acknowledged
  });
  panel.Main->btnHome->click();
  QCOMPARE(text, QStringLiteral("CNC performs a homing cycle.\n\rPlease be patient."));
  QVERIFY(pressedWhileHoming);
  QVERIFY(!panel.Main->btnHome->Pressed());
  QVERIFY(!panel.Main->frmMessage->isVisible());
  // Only the homing command went out.
  QCOMPARE(panel.TakeWritten(), QByteArray("$H\n"));
}

void TestNotices::toolOfferedByFileName_data() {
  // The offered tool runs from after the first '.T' up to the extension, so shaft.T2.gcode offers
  // T2. Accepting T2 writes its G92 line; T12 is accepted but not in the table, so nothing is
  // written. Tx.T3 is no number, so accepting it opens an error box that names the file. question
  // is compared with the dialog's caption, and errorBox says whether that error box must appear.
  QTest::addColumn<QString>("fileName");
  QTest::addColumn<bool>("accept");
  QTest::addColumn<QString>("question");  // empty: no question
  QTest::addColumn<bool>("errorBox");
  QTest::addColumn<QByteArray>("written");
  QTest::newRow("offered and applied") << "shaft.T2.gcode" << true << "Apply toolchange to T2"
                                       << false << QByteArray("G92 X0.800 Y0.000 Z-12.500\n");
  QTest::newRow("offered and refused")
      << "Part.T3.gcode" << false << "Apply toolchange to T3" << false << QByteArray();
  QTest::newRow("tool not in the table")
      << "parts.T12.nc" << true << "Apply toolchange to T12" << false << QByteArray();
  QTest::newRow("no tool in the name") << "plain.gcode" << true << "" << false << QByteArray();
  QTest::newRow("digits after the first .T are no number")
      << "a.Tx.T3.nc" << true << "Apply toolchange to Tx.T3" << true << QByteArray();
}

void TestNotices::toolOfferedByFileName() {
  QFETCH(QString, fileName);
  QFETCH(bool, accept);
  QFETCH(QString, question);
  QFETCH(bool, errorBox);
  QFETCH(QByteArray, written);
  TPanelFixture panel;
  MakeIdle(panel);
  // The program is written into the fixture's folder under the row's name, since the offer comes
  // from the file name alone.
  QFile program(panel.Folder.filePath(fileName));
  QVERIFY(program.open(QIODevice::WriteOnly));
  program.write("G0 X1\n");
  program.close();

  QString asked, buttons, error;
  if (!question.isEmpty()) {
    AnswerNextModal([&](QWidget* modal) {
      auto* dialog = dynamic_cast<TfrmDialog*>(modal);
      QVERIFY(dialog);
      asked = dialog->lblCaption->text();
      buttons = dialog->btnOk->text() + "|" + dialog->btnCancel->text();
      if (errorBox) {
        // Set up inside the dialog's answer, before the click, so the error box that the click
        // opens is the next notice answered.
        AnswerNextModal([&](QWidget* box) {
          // Only a QMessageBox is answered; its text and informative text are kept for the check.
          if (auto* message = qobject_cast<QMessageBox*>(box)) {
            error = message->text() + "\n" + message->informativeText();
            message->done(QMessageBox::Ok);
          }
        });
      }
      (accept ? dialog->btnOk : dialog->btnCancel)->click();
    });
  }
  panel.Main->LoadGCodeFile(program.fileName());
  // The one-line program loads whatever the answer to the offer.
  QCOMPARE(panel.Main->GCodeSender->LineCount(), 1);
  QCOMPARE(asked, question);
  // The test expects the button texts to be exactly 'btnOk' and 'btnCancel'.
  if (!question.isEmpty()) QCOMPARE(buttons, QStringLiteral("btnOk|btnCancel"));
  QCOMPARE(!error.isEmpty(), errorBox);
  if (errorBox) QVERIFY2(error.contains(fileName), qPrintable(error));
  QCOMPARE(panel.TakeWritten(), written);
}

// Lines after the accessories' report: a later report, the build options.
void TestNotices::coolantButtons_data() {
  QTest::addColumn<QString>("accessories");
  QTest::addColumn<QStringList>("then");
  QTest::addColumn<QString>("button");
  QTest::addColumn<QByteArray>("written");
  QTest::addColumn<QString>("message");
  // A report with Ov but no A field, which the "again" rows use as coolant off.
  const QString off = QStringLiteral("<Idle|MPos:0,0,0|FS:0,0|Ov:100,100,100>");
  QTest::newRow("flood on") << "" << QStringList() << "btnFlood" << QByteArray("M08\n") << "";
  QTest::newRow("flood off") << "F" << QStringList() << "btnFlood" << QByteArray("M09\n") << "";
  // The controller leaves "A:" out when everything is off.
  QTest::newRow("flood on again after the coolant went off")
      << "F" << QStringList{off} << "btnFlood" << QByteArray("M08\n") << "";
  // Neither Ov nor A: the flood shown on stays on, so the touch still turns it off.
  QTest::newRow("flood stays on in a report without Ov")
      << "F" << QStringList{"<Idle|MPos:0,0,0|FS:0,0>"} << "btnFlood" << QByteArray("M09\n") << "";
  QTest::newRow("mist on") << "" << QStringList() << "btnMist" << QByteArray("M07\n") << "";
  QTest::newRow("mist on, build with mist")
      << "" << QStringList{"[OPT:VM,15,128]"} << "btnMist" << QByteArray("M07\n") << "";
  // Without the mist option in the OPT line, touching Mist writes nothing and the message shows in
  // lblError.
  QTest::newRow("mist on, stock build without mist")
      << "" << QStringList{"[OPT:V,15,128]"} << "btnMist" << QByteArray()
      << "GSENDER: THIS CONTROLLER HAS NO MIST COOLANT, NOTHING SENT";
  QTest::newRow("mist off") << "SM" << QStringList() << "btnMist" << QByteArray("M09\n") << "";
  QTest::newRow("mist on again after the coolant went off")
      << "SM" << QStringList{off} << "btnMist" << QByteArray("M07\n") << "";
}

void TestNotices::coolantButtons() {
  QFETCH(QString, accessories);
  QFETCH(QStringList, then);
  QFETCH(QString, button);
  QFETCH(QByteArray, written);
  QFETCH(QString, message);
  TPanelFixture panel;
  // The accessories set which coolant the idle report shows on before then's lines arrive.
  MakeIdle(panel, accessories);
  panel.Receive(then);
  // Drops whatever the extra lines caused, so only the touch's bytes are compared.
  panel.TakeWritten();
  auto* pressed = panel.Main->findChild<TPictureButton*>(button);
  // Shown pressed exactly when the touch turns the coolant off.
  QCOMPARE(pressed->Pressed(), written == "M09\n");
  pressed->click();
  QCOMPARE(panel.TakeWritten(), written);
  if (!message.isEmpty()) QCOMPARE(panel.Main->lblError->text(), message);
}

void TestNotices::runRefused_data() {
  QTest::addColumn<QString>("state");
  QTest::addColumn<QString>("message");
  QTest::newRow("no program") << "Idle"
                              << "GSENDER: NO GCODE LOADED";
  QTest::newRow("not idle") << "Alarm"
                            << "GSENDER: YOU CAN RUN GCODE ONLY IN IDLE MODE";
}

void TestNotices::runRefused() {
  QFETCH(QString, state);
  QFETCH(QString, message);
  TPanelFixture panel;
  // Greeted but not made idle through MakeIdle, and no program loaded; the row's state alone
  // decides which refusal shows.
  panel.Greet();
  panel.Receive({QStringLiteral("<%1|MPos:0,0,0|FS:0,0>").arg(state)});
  panel.Main->btnRunGCode->click();
  QCOMPARE(panel.Main->lblError->text(), message);
}

// The message that stopped a run stays on the main screen while the
// controller's own messages follow it; the hold notice's Stop says where
// the operator stopped the run.
void TestNotices::messageThatStoppedTheRunStaysShown_data() {
  QTest::addColumn<QString>("stop");
  QTest::addColumn<QString>("shown");
  QTest::newRow("error") << "error"
                         << "Line 1 - error:20 (";
  QTest::newRow("hold notice's stop")
      << "hold"
      << "GSENDER: RUN STOPPED BY THE OPERATOR AT LINE 0 (THE LAST ONE THE CONTROLLER TOOK)";
}

void TestNotices::messageThatStoppedTheRunStaysShown() {
  QFETCH(QString, stop);
  QFETCH(QString, shown);
  TPanelFixture panel;
  MakeIdle(panel);
  const QString program = panel.Folder.filePath(QStringLiteral("part.nc"));
  {
    QFile file(program);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Four lines, so the run is still going after the first ok when the error or the stop comes.
    file.write("G0 X1\nM7\nG0 X2\nM30\n");
  }
  panel.Main->LoadGCodeFile(program);
  panel.Main->btnRunGCodeClick();
  // Acknowledges the first line, so the run is under way before it is stopped.
  panel.Receive({"ok"});
  if (stop == "error") {
    panel.Receive({"error:20"});
  } else {
    AnswerNextModal([&](QWidget* modal) {
      QCOMPARE(modal, static_cast<QWidget*>(panel.Main->frmHoldDialog));
      panel.Main->frmHoldDialog->btnStop->click();
    });
    // Stop opens the hold notice, and its Stop ends the run with the operator message.
    panel.Main->btnStopGCode->click();
  }
  QVERIFY2(panel.Main->lblError->text().startsWith(shown),
           qPrintable(panel.Main->lblError->text()));
  const QString message = panel.Main->lblError->text();
  // A completed hold, an ok, the end message, a greeting, the unlock message and then Idle: none
  // of these may replace the message that stopped the run.
  panel.Receive({"<Hold:0|MPos:0,0,0|FS:0,0>", "ok", "[MSG:Pgm End]", "Grbl 1.1h ['$' for help]",
                 "[MSG:'$H'|'$X' to unlock]", "<Idle|MPos:0,0,0|FS:0,0>"});
  QCOMPARE(panel.Main->lblError->text(), message);
  // The controller's messages are still recorded even though the label keeps the stopping message.
  QCOMPARE(panel.Main->GCodeSender->Messages.Last(),
           QStringLiteral("MESSAGE: '$H'|'$X' to unlock"));
  panel.Main->btnRunGCodeClick();  // something new: its own messages show
  QCOMPARE(panel.Main->lblError->text(), QStringLiteral("GSENDER: GCODE FINISHED"));
}

// A lost connection closes every open notice whose buttons would send: the
// tool change is abandoned (the new tool is not made current), the hold and
// reset notices go away; nothing is written any more.
void TestNotices::lostConnectionClosesSendingNotices_data() {
  QTest::addColumn<QString>("notice");
  QTest::newRow("tool-change prompt") << "tool";
  QTest::newRow("hold notice") << "hold";
  QTest::newRow("reset notice") << "reset";
}

void TestNotices::lostConnectionClosesSendingNotices() {
  QFETCH(QString, notice);
  TPanelFixture panel;
  MakeIdle(panel);
  bool openAfterLoss = true;
  QWidget* opened = nullptr;
  // Drops the port inside whichever notice opens. That notice must be hidden as soon as Lose
  // returns, before the callback ends.
  AnswerNextModal([&](QWidget* modal) {
    opened = modal;
    panel.Port->Lose(QStringLiteral("device removed"));
    openAfterLoss = modal->isVisible();
  });
  if (notice == "tool") {
    QVERIFY(!panel.Main->ToolChangeRequest(QStringLiteral("T2")));
    QCOMPARE(opened, static_cast<QWidget*>(panel.Main->frmToolChange));
    // The abandoned change leaves no tool current.
    QCOMPARE(panel.Main->GCodeSender->CurrentTool, panel.Main->GCodeSender->NoTool);
  } else if (notice == "hold") {
    panel.Main->btnStopGCode->click();
    QCOMPARE(opened, static_cast<QWidget*>(panel.Main->frmHoldDialog));
  } else {
    // The same pending line as in the reset test, so the alarm and the message open the reset
    // notice.
    panel.Main->CNC->SendCommand(QStringLiteral("G0X1"), QStringLiteral("3"));
    panel.Receive({"ALARM:1", "[MSG:Reset to continue]"});
    QCOMPARE(opened, static_cast<QWidget*>(panel.Main->frmReset));
  }
  QVERIFY(!openAfterLoss);
  panel.TakeWritten();
  // After the loss, a cycle start must write nothing and queue nothing.
  panel.Main->GCodeSender->CycleStart();
  QVERIFY(panel.TakeWritten().isEmpty());
  QVERIFY(panel.Main->CNC->PendingCommands.empty());
}

// The port goes while the operator looks at the tool-change prompt of a
// run: the loss is what the panel shows, not a hold and not an abandoned
// tool change.
void TestNotices::lostConnectionDuringToolPromptShowsTheLoss() {
  TPanelFixture panel;
  MakeIdle(panel);
  const QString program = panel.Folder.filePath(QStringLiteral("part.nc"));
  {
    QFile file(program);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The second line asks for tool 2, so the run stops at it to prompt.
    file.write("G0 X1\nT2 M6\nG0 X2\n");
  }
  panel.Main->LoadGCodeFile(program);
  bool prompted = false;
  AnswerNextModal([&](QWidget* modal) {
    prompted = modal == panel.Main->frmToolChange;
    // Inside the prompt the hold completes, then the port is lost before any button is clicked.
    panel.Receive({"<Hold:0|MPos:0,0,0|FS:0,0>"});
    panel.Port->Lose(QStringLiteral("device removed"));
  });
  panel.Main->btnRunGCodeClick();
  panel.Receive({"ok"});  // the first line
  // Only the first line and a G4 P0 go out before the tool change.
  QCOMPARE(panel.TakeWritten(), QByteArray("G0X1\nG4 P0\n"));
  panel.Receive({"ok"});  // the planner is empty
  // Once the planner is empty, a status request is all that is written.
  QCOMPARE(panel.TakeWritten(), QByteArray("?"));
  // The prompt is checked as opened only after this Idle report has arrived.
  panel.Receive({"<Idle|MPos:1,0,0|FS:0,0>"});
  QVERIFY(prompted);
  QVERIFY2(panel.Main->lblError->text().contains(QStringLiteral("CONNECTION")),
           qPrintable(panel.Main->lblError->text()));
  // The label shows the connection loss, not an abandoned tool change.
  QVERIFY(!panel.Main->lblError->text().contains(QStringLiteral("TOOLCHANGE")));
  QCOMPARE(panel.Main->lblStatusSmall->text(), QStringLiteral("Offline"));
  QCOMPARE(panel.Main->GCodeSender->CurrentTool, panel.Main->GCodeSender->NoTool);
}

void TestNotices::windowsShowTheirTitle() {
  TPanelFixture panel;
  const QString text = QStringLiteral("Spindle\n\rcheck");
  const struct {
    QDialog* window;
    QLabel* label;
  } windows[] = {
      {panel.Main->frmMessage, panel.Main->frmMessage->lblMessage},
      {panel.Main->frmDialog, panel.Main->frmDialog->lblCaption},
      {panel.Main->frmMsgBox, panel.Main->frmMsgBox->lblCaption},
  };
  for (const auto& window : windows) {
    // The title is set, and each window must show it in its own label, with the \n\r kept as
    // given.
    window.window->setWindowTitle(text);
    window.window->show();
    QCOMPARE(window.label->text(), text);
    window.window->hide();
  }
  // Fixed sizes checked after the loop; frmReset was never shown here and must still have its
  // size.
  QCOMPARE(panel.Main->frmMessage->size(), QSize(889, 257));
  QCOMPARE(panel.Main->frmDialog->size(), QSize(725, 252));
  QCOMPARE(panel.Main->frmMsgBox->size(), QSize(731, 303));
  QCOMPARE(panel.Main->frmReset->size(), QSize(918, 530));
}

void TestNotices::panelBesideReadout() {
  TPanelFixture panel;
  QWidget window;
  // The same rect the panel test expects when a panel opens from its button.
  panel.Main->PlaceBesideDRO(&window);
  QCOMPARE(window.geometry(), QRect(681, 0, 599, 800));
}

void TestNotices::dragByLabel() {
  TPanelFixture panel;
  const struct {
    QDialog* window;
    QWidget* label;
  } windows[] = {{panel.Main->frmMessage, panel.Main->frmMessage->lblMessage},
                 {panel.Main->frmReset, panel.Main->frmReset->lblAlarmText}};
  for (const auto& window : windows) {
    window.window->show();
    // Waits for exposure so the window has a real position before it is read.
    QVERIFY(QTest::qWaitForWindowExposed(window.window));
    const QPoint before = window.window->pos();
    // Press at (10,10) and release at (60,40): the window must move by the difference, (50,30).
    QTest::mousePress(window.label, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseMove(window.label, QPoint(60, 40));
    QTest::mouseRelease(window.label, Qt::LeftButton, {}, QPoint(60, 40));
    QCOMPARE(window.window->pos() - before, QPoint(50, 30));
    window.window->hide();
  }
}

QTEST_MAIN(TestNotices)
#include "tst_notices.moc"
