// How the sender watches the controller, under the real link on a memory
// port and a manual clock: a controller that stops answering the status
// poll, an answer lost while the machine stands idle, and a controller that
// comes back after a lost connection.
#include <QtTest>

#include "senderrig.h"

namespace {

// Lines whose cleaned text has 22 characters: four fit the budget.
QByteArray LongLines(int count) {
  QByteArray program;
  for (int i = 0; i < count; ++i)
    program += QByteArray("G1 X10.") + QByteArray::number(100 + i) + " Z-5.000 F200.0\n";
  return program;
}

// The rig on a manual clock, with a poll and a report helper.
struct TWatchRig : TSenderRig {
  qint64 Now = 100000;
  int AnsweringChanges = 0;

  TWatchRig() {
    Sender.Clock = [this] { return Now; };
    Sender.OnAnsweringChange = [this] { ++AnsweringChanges; };
    Report("Idle");  // the last report, on this clock
    Port.Written.clear();
  }
  // Polls every 200 ms for ms, with a report after every poll when answering.
  void Poll(qint64 ms, const QByteArray& report = {}) {
    for (qint64 end = Now + ms; Now < end;) {
      Now += 200;
      Sender.PollStatus();
      if (!report.isEmpty()) Port.Receive(report + "\r\n");
    }
  }
  int Count(const QString& text) const { return int(Sender.Messages.All().count(text)); }
};

const QByteArray IdleReport = "<Idle|MPos:1.000,0.000,-5.000|FS:0,0>";

}  // namespace

class TestWatch : public QObject {
  Q_OBJECT

 private slots:
  // No report for 2 s while the poll asks: said once, and once again when
  // the controller answers; the run goes on all the while.
  void silenceIsNamedOnceAndItsEndToo() {
    TWatchRig rig;
    rig.Load(LongLines(20));
    rig.Sender.RunProgram();
    rig.Poll(1000, "<Run|MPos:1.000,0.000,-5.000|FS:200,0>");
    rig.Poll(1800);
    QVERIFY(!rig.Sender.ControllerSilent());
    rig.Poll(200);
    const QString silent = QStringLiteral("GSENDER: CONTROLLER NOT ANSWERING ON fake0");
    QVERIFY(rig.Sender.ControllerSilent());
    QCOMPARE(rig.Sender.LastMessage(), silent);
    rig.Poll(5000);
    QCOMPARE(rig.Count(silent), 1);
    QCOMPARE(rig.AnsweringChanges, 1);
    QCOMPARE(rig.Sender.Status, gcsRun);
    QCOMPARE(rig.CNC.PendingCommands.size(), size_t(4));

    rig.Poll(200, "<Run|MPos:2.000,0.000,-5.000|FS:200,0>");
    QVERIFY(!rig.Sender.ControllerSilent());
    QCOMPARE(rig.Sender.LastMessage(),
             QStringLiteral("GSENDER: CONTROLLER ANSWERING AGAIN ON fake0"));
    QCOMPARE(rig.AnsweringChanges, 2);
    rig.Ok(4);
    QCOMPARE(rig.CNC.PendingCommands.size(), size_t(4));  // streaming went on
  }

  // Silence is judged only while the controller is asked and its reports
  // can be read.
  void silenceIsNotClaimedWhenNotAsking_data() {
    QTest::addColumn<QString>("situation");
    QTest::newRow("homing (no answers by design)") << "homing";
    QTest::newRow("connection lost") << "lost";
    QTest::newRow("reports waiting behind an open notice") << "held back";
  }
  void silenceIsNotClaimedWhenNotAsking() {
    QFETCH(QString, situation);
    TWatchRig rig;
    if (situation == "homing") {
      rig.Sender.Home();
      rig.Poll(5000);
    } else if (situation == "lost") {
      rig.Port.Lose(QStringLiteral("device removed"));
      rig.Poll(5000);
    } else {
      // A notice opened while an answer is handled holds the controller's
      // further output back in the port; it keeps reporting meanwhile.
      rig.Load(LongLines(2));
      rig.CNC.OnOk = [&](const QString& tag, const QString& line) {
        rig.Sender.HandleOk(tag, line);
        if (tag != QLatin1String("0")) return;
        QEventLoop notice;
        QTimer::singleShot(0, &notice, [&] {
          rig.Port.Receive(IdleReport + "\r\n");
          rig.Poll(5000);
          notice.quit();
        });
        notice.exec();
      };
      rig.Sender.RunProgram();
      rig.Ok();
    }
    QVERIFY(!rig.Sender.ControllerSilent());
    QVERIFY(!rig.Sender.Messages.All().join(u'\n').contains(QStringLiteral("NOT ANSWERING")));
  }

  // Idle, still and an answer due for more than 2 s: the line is named,
  // nothing more is sent, and the hold notice (opened from the event loop)
  // lets the operator choose. Continue lets the lost entries go and sends
  // on; Stop ends the run without resetting an idle controller. An answer
  // that comes late while the notice is open keeps its own entry.
  void lostAnswerWaitsForTheOperator_data() {
    QTest::addColumn<bool>("lateAnswer");
    QTest::addColumn<bool>("continueRun");
    QTest::newRow("continue") << false << true;
    QTest::newRow("late answer, continue") << true << true;
    QTest::newRow("stop") << false << false;
  }
  void lostAnswerWaitsForTheOperator() {
    QFETCH(bool, lateAnswer);
    QFETCH(bool, continueRun);
    TWatchRig rig;
    rig.Load(LongLines(10));
    rig.Sender.RunProgram();
    rig.Ok();  // line 0 answered, line 4 sent; 1 to 4 wait
    rig.Port.Written.clear();
    rig.Poll(2000, IdleReport);
    QVERIFY(!rig.Sender.AnswerLost());
    rig.Poll(400, IdleReport);
    QVERIFY(rig.Sender.AnswerLost());
    QCOMPARE(rig.Sender.LastMessage(),
             QStringLiteral("GSENDER: NO ANSWER FOR LINE 1 (G1X10.101Z-5.000F200.0), THE "
                            "CONTROLLER STANDS IDLE; SENDING STOPPED: CONTINUE SENDS ON, STOP "
                            "ENDS THE RUN"));
    QTRY_COMPARE(rig.Sender.Status, gcsHold);
    if (lateAnswer) rig.Ok();  // line 1's answer after all: nothing is sent for it
    QVERIFY2(!rig.Port.Written.contains('\n'), rig.Port.Written.constData());  // polls only
    rig.Port.Written.clear();

    if (continueRun) {
      rig.Sender.CycleStart();
      QCOMPARE(rig.Sender.Status, gcsRun);
      QStringList tags;
      for (const TPendingCommand& entry : rig.CNC.PendingCommands) tags << entry.Tag;
      QCOMPARE(tags, QStringList({"5", "6", "7", "8"}));
      QCOMPARE(rig.Port.TakeLines(),
               QStringList({"G1X10.105Z-5.000F200.0", "G1X10.106Z-5.000F200.0",
                            "G1X10.107Z-5.000F200.0", "G1X10.108Z-5.000F200.0"}));
      rig.Ok(5);
      QCOMPARE(rig.Sender.Status, gcsFinish);
    } else {
      rig.Sender.StopAfterHold();
      QCOMPARE(rig.Sender.Status, gcsStop);
      QVERIFY(rig.CNC.PendingCommands.empty());
      QVERIFY(!rig.Sender.StoppingMachine());
      QVERIFY(rig.Port.Written.isEmpty());  // no "!" and no reset
      rig.Sender.RunProgram();              // a new run may start at once
      QCOMPARE(rig.Sender.Status, gcsRun);
    }
  }

  // The firmware reports Idle during a dwell: a pending G4 adds its seconds,
  // and motion starts the wait again.
  void dwellAndMotionPutOffTheVerdict() {
    TWatchRig rig;
    rig.Load("G4 P3\nG1 X2\n");
    rig.Sender.RunProgram();
    QCOMPARE(rig.Sender.Status, gcsFinish);
    const QByteArray moved = "<Idle|MPos:1.500,0.000,-5.000|FS:0,0>";
    rig.Poll(2000, IdleReport);
    rig.Poll(2000, moved);
    rig.Poll(3000, moved);  // still for 4.8 s, dwell included 5 s are allowed
    QCOMPARE(rig.CNC.PendingCommands.size(), size_t(2));
    rig.Poll(400, moved);
    QVERIFY(rig.CNC.PendingCommands.empty());
  }

  // With nothing left to send the lost entries are let go with a word, so
  // that the next run or command is not refused for ever.
  void lostAnswerOutsideARunIsLetGo_data() {
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("message");
    QTest::newRow("finished run") << "finished"
                                  << "GSENDER: NO ANSWER FOR LINE 1 (G1X2), THE CONTROLLER STANDS "
                                     "IDLE; NOT WAITED FOR";
    QTest::newRow("typed command")
        << "user"
        << "GSENDER: NO ANSWER FOR G4 P0 (#user), THE CONTROLLER STANDS IDLE; NOT WAITED FOR";
  }
  void lostAnswerOutsideARunIsLetGo() {
    QFETCH(QString, situation);
    QFETCH(QString, message);
    TWatchRig rig;
    rig.Load("G1 X1\nG1 X2\n");
    if (situation == "finished") {
      rig.Sender.RunProgram();
      rig.Ok();
    } else {
      rig.Sender.SendUserCommand(QStringLiteral("G4 P0"));
    }
    rig.Poll(2600, IdleReport);
    QCOMPARE(rig.Sender.LastMessage(), message);
    QVERIFY(rig.CNC.PendingCommands.empty());
    QVERIFY(!rig.Sender.AnswerLost());
    rig.Sender.RunProgram();  // not refused: both lines go out at once
    QCOMPARE(rig.Sender.LastMessage(), QStringLiteral("GSENDER: GCODE FINISHED"));
  }

  // A tool line waits for every answer before it: a lost one used to keep it
  // waiting for ever. Continue lets it go and the change goes on.
  void lostAnswerBeforeAToolChange() {
    TWatchRig rig;
    rig.Load("G1 X1\nG1 X2\nT1\nG1 X3\n");
    QStringList prompts;
    rig.Sender.OnToolChangeRequest = [&](const QString& line) {
      prompts << line;
      return true;
    };
    rig.Sender.RunProgram();
    rig.Ok();  // the answer of line 1 is lost
    rig.Poll(2400, IdleReport);
    QTRY_COMPARE(rig.Sender.Status, gcsHold);
    rig.Port.Written.clear();
    rig.Sender.CycleStart();
    QCOMPARE(rig.Port.TakeLines(), QStringList({"G4 P0"}));
    rig.Ok();
    rig.Port.Receive(IdleReport + "\r\n");
    QCOMPARE(prompts, QStringList({"T1"}));
  }

  // The controller back on the reopened port: the run the loss stopped is
  // named and not resumed, and the operator is told to check the position.
  void controllerBackDoesNotResumeTheRun() {
    TWatchRig rig;
    rig.Load(LongLines(10));
    rig.Sender.RunProgram();
    rig.Ok(2);
    rig.Port.Lose(QStringLiteral("fake0: device removed"));
    QCOMPARE(rig.Sender.Status, gcsStop);
    rig.CNC.TryReopen();
    rig.Port.Receive("\r\nGrbl 1.1h ['$' for help]\r\n");
    QCOMPARE(rig.Sender.Messages.Last(),
             QStringLiteral("GSENDER: CONTROLLER BACK ON fake0, THE RUN STOPPED AT LINE 2 IS NOT "
                            "RESUMED; CHECK THE MACHINE POSITION (HOMING) BEFORE THE NEXT RUN"));
    rig.Port.Receive(IdleReport + "\r\n[VER:1.1h.20190825:]\r\nok\r\n");
    rig.Port.Written.clear();
    rig.Sender.CycleStart();
    rig.Ok(4);
    QCOMPARE(rig.Sender.Status, gcsStop);
    QVERIFY(rig.CNC.PendingCommands.empty());
    for (const QString& line : rig.Port.WrittenLines())
      QVERIFY2(!line.contains("G1"), qPrintable(line));
  }
};

QTEST_GUILESS_MAIN(TestWatch)
#include "tst_watch.moc"
