// An operator who tries everything: seeded random walks of the operator's
// touches and the controller's events against the simulator, with the
// invariants checked after every step; and the short walks earlier
// explorations shrank their failures to, each a case of its own.
#include <QtTest>

#include "walker.h"
#include "walksession.h"

namespace {

// Each seeded walk must run exactly this many steps: boundedWalk compares StepsDone with it, so a
// walk that ends early fails even when it reports no error and no finding.
constexpr int StepsPerSeed = 400;
// Replays spent on shrinking a failing walk of the bounded run.
constexpr int ShrinkBudget = 80;

}  // namespace

// Two data-driven cases. boundedWalk runs one seeded exploration per row and fails on an error, a
// finding or a short walk. foundCases replays one fixed script per row and fails on the first
// broken invariant.
class TestExplore : public QObject {
  Q_OBJECT

 private slots:
  // Eight rows, seeds 1 to 8. Each row is tagged "seed N", so a failing seed is named in the
  // output and can be run alone by that tag.
  void boundedWalk_data() {
    // The column type must match the QFETCH in boundedWalk. The int literals in the list below are
    // converted to quint64 by the loop variable.
    QTest::addColumn<quint64>("seed");
    for (quint64 seed : {1, 2, 3, 4, 5, 6, 7, 8})
      QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed;
  }
  // The checks come in order: an error from the exploration itself, then an invariant finding,
  // then the step count. A walk that could not run is reported as such, not as a missing finding.
  void boundedWalk() {
    QFETCH(quint64, seed);
    // The shrink budget limits how many replays are spent making a failing walk shorter before its
    // finding comes back.
    const TSeedResult result = ExploreSeed(seed, StepsPerSeed, ShrinkBudget);
    QVERIFY2(result.Error.isEmpty(), qPrintable(result.Error));
    // The message is built whether or not the check fails, so the ternary keeps *result.Finding
    // from being dereferenced when there is no finding.
    QVERIFY2(!result.Finding, result.Finding ? qPrintable(FindingText(*result.Finding)) : "");
    QCOMPARE(result.StepsDone, StepsPerSeed);
  }

  // Walks the exploration shrank its failures to, and a few written or
  // shortened by hand (marked so); each names what it found.
  void foundCases_data() {
    // Each row is one semicolon-separated script for ParseSteps. Each step is an operator's touch,
    // such as "Select T3" or "Jog Z+ 1 200", or a controller event, such as "Limit", "Lose ok" or
    // "Door open". "Advance" lets the clock run.
    QTest::addColumn<QString>("steps");
    // The row tag is the name of what the script found, and it appears in the test output when the
    // row fails.
    QTest::newRow("unlocked and waiting") << QStringLiteral("Kill Alarm; Advance 500");
    // By hand: a tool selected while a typed move runs.
    QTest::newRow("tool selected while a typed move runs") << QStringLiteral(
        "Kill Alarm; Advance 300; Type G1 X-30 Z-5 F60; Advance 1000; Select T3; Advance "
        "30000");
    // "Load slow", "Load groove", "Load mist" and similar steps pick a prepared program by name. A
    // name like "spare.T9" also offers a tool at load.
    QTest::newRow("run shown finished while its move runs")
        << QStringLiteral("Kill Alarm; Load slow; Advance 300; Run; Advance 400");
    // Both selections fall between two "Advance" steps, so the second tool is chosen before time
    // moves on.
    QTest::newRow("two tools selected within one poll")
        << QStringLiteral("Kill Alarm; Advance 300; Select T3; Select T4; Advance 500");
    QTest::newRow("tool selected while homing")
        << QStringLiteral("Home; Continue; Select T1; Advance 7000");
    // A one-step script. Most scripts begin with "Kill Alarm"; this one and the next two touch the
    // panel before any unlock.
    QTest::newRow("tool selected while locked") << QStringLiteral("Select T4");
    QTest::newRow("line played while locked") << QStringLiteral("Play 4");
    QTest::newRow("tool line played prompts again")
        << QStringLiteral("Kill Alarm; Advance 500; Play 11; Advance 100; Continue");
    QTest::newRow("comment line played keeps the run")
        << QStringLiteral("Kill Alarm; Advance 300; Play 1; Advance 300; Play 4");
    QTest::newRow("percent line played shows a run")
        << QStringLiteral("Kill Alarm; Play 18; Advance 1000");
    // The unlock goes through "Type $X" here instead of the Kill Alarm button. A typed line is the
    // operator's own command, and the checks do not count its refusal against the panel.
    QTest::newRow("mist reaches a build without it")
        << QStringLiteral("Type $X; Load mist; Advance 200; Run");
    QTest::newRow("limit alarm shows the old state")
        << QStringLiteral("Kill Alarm; Advance 300; Limit; Advance 500");
    // A single controller-side event with no touch at all. The check on the shown state must pass
    // with the link gone from the start.
    QTest::newRow("lost connection shows the old state") << QStringLiteral("Port loss");
    QTest::newRow("stop while homing")
        << QStringLiteral("Home; Continue; Hold; Stop; Advance 2500");
    // By hand: a tool change after a move to a place between two motor steps.
    QTest::newRow("tool change half a step off") << QStringLiteral(
        "Kill Alarm; Advance 300; Type G0 X-0.01; Advance 500; Select T1; "
        "Advance 200");
    QTest::newRow("door opened and closed while idle")
        << QStringLiteral("Kill Alarm; Door open; Door close; Advance 3700");
    // By hand: Continue after the safety door was opened and closed.
    QTest::newRow("continue after the door") << QStringLiteral(
        "Kill Alarm; Load slow; Advance 300; Run; Advance 300; Hold; Advance 1000; Door "
        "open; Door close; Advance 1000; Continue; Advance 4000");
    QTest::newRow("limit alarm during a jog")
        << QStringLiteral("Kill Alarm; Jog Z+ 1 200; Limit; Advance 370");
    QTest::newRow("tool line played while locked") << QStringLiteral("Play 3");
    // "Lose ok" drops one answer and "Error next" makes the controller refuse the next line. The
    // checks pass over refusals they injected and match the later answers to the remaining lines.
    QTest::newRow("error of the next line after a lost ok") << QStringLiteral(
        "Kill Alarm; Lose ok; Advance 370; Select T5; Error next; Select T2; Advance 3000; Run; "
        "Advance 50; Continue");
    // Two "Advance" steps in a row are not redundant. The invariants are checked after every step,
    // so splitting the wait adds a check between the two.
    QTest::newRow("no report after a stop's hold") << QStringLiteral(
        "Home; Stop; Home; Controller reset; Hold; Stop; Advance 2000; Advance 500");
    QTest::newRow("stop while a homing after a reset is silent") << QStringLiteral(
        "Home; Controller reset; Advance 1500; Advance 500; Continue; Hold; Stop; "
        "Advance 2500");
    QTest::newRow("a move refused by the next line's error after a lost ok") << QStringLiteral(
        "Kill Alarm; Lose ok; Type G0 X-1.234 Z-0.5; Type $#; Advance 5000; "
        "Select T3");
    QTest::newRow("stop after a homing's silent spell") << QStringLiteral(
        "Kill Alarm; Load spare.T9; Advance 250; Stop; Run; Load mist; Select T3; Home; Advance "
        "400; Advance 5000; Continue; Jog X+ 1 800; Advance 5000; Run from 0; Advance 10; Jog Z- 1 "
        "800; Advance 800; Advance 2000");
    QTest::newRow("tool after a move refused in a limit alarm") << QStringLiteral(
        "Kill Alarm; Type G0 X-0.01; Advance 50; Limit; Continue; Type G0 X-0.01; Kill Alarm; "
        "Advance 180; Select T2");
    // By hand: the controller reset while the tool-change prompt is open.
    QTest::newRow("controller reset under the tool prompt") << QStringLiteral(
        "Kill Alarm; Load groove; Advance 300; Run; Advance 3000; Controller reset; Advance 100; "
        "Continue; Advance 3000");
    // Opening the door before the unlock checks that Kill Alarm behaves with the safety door
    // already open.
    QTest::newRow("kill alarm with the door open") << QStringLiteral("Door open; Kill Alarm");
    QTest::newRow("an error after a lost ok") << QStringLiteral(
        "Lose ok; Soft Reset; Kill Alarm; Door open; Lose ok; Type M7; "
        "Advance 1500; Door close; Advance 5000; Continue");
    QTest::newRow("refused tool offset")
        << QStringLiteral("Kill Alarm; Advance 200; Error next; Select T4; Select T2");
    QTest::newRow("homing whose ok is lost")
        << QStringLiteral("Lose ok; Home; Advance 3000; Advance 5000; Advance 750");
    QTest::newRow("run from a line after mist")
        << QStringLiteral("Kill Alarm; Load mist; Advance 200; Run from 3");
    QTest::newRow("mist line played")
        << QStringLiteral("Load mist; Kill Alarm; Jog X+ 0.01 100; Advance 200; Play 2");
    QTest::newRow("tool selected right after a reset")
        << QStringLiteral("Kill Alarm; Advance 300; Select T5; Advance 120; Soft Reset; Select T5");
    QTest::newRow("stop while the door restores") << QStringLiteral(
        "Kill Alarm; Advance 300; Run; Continue; Advance 150; Door open; Advance 60; Door close; "
        "Advance 500; Continue; Hold; Stop; Advance 3000");
    // Shortened by hand from a longer shrunk walk.
    QTest::newRow("door after a tool change the lost connection abandoned") << QStringLiteral(
        "Kill Alarm; Load groove; Advance 300; Run; Advance 1000; Port loss; Port back; Advance "
        "1500; Kill Alarm; Door open; Door close; Advance 3700");
    QTest::newRow("a line played after a reset dropped the same line") << QStringLiteral(
        "Kill Alarm; Advance 250; Load groove; Lose ok; Run from 2; Advance 5000; "
        "Continue; Controller reset; Continue; Play 8");
    QTest::newRow("run from a line after a move between two motor steps") << QStringLiteral(
        "Kill Alarm; Type G0 X-0.01; Advance 200; Run from 3; Continue; Advance 250");
    QTest::newRow("tool line played while a chosen tool waits for rest") << QStringLiteral(
        "Kill Alarm; Advance 250; Play 5; Select T1; Play 3; Advance 3000; Advance "
        "100; Advance 200; Advance 800");
    QTest::newRow("tool offered at load while a chosen tool waits for rest") << QStringLiteral(
        "Kill Alarm; Advance 250; Play 13; Select T5; Advance 1500; Load spare.T9; "
        "Continue; Advance 2000");
    QTest::newRow("stop after homing") << QStringLiteral(
        "Home; Advance 2000; Advance 1500; Advance 5000; Type G0 X-0.01; Hold; Stop; "
        "Advance 3000");
    QTest::newRow("refused tool offset after a move between two motor steps") << QStringLiteral(
        "Kill Alarm; Type G0 X-0.01; Error next; Advance 5000; Select T4; Select T4");
    QTest::newRow("played dwell held and continued") << QStringLiteral(
        "Load groove; Kill Alarm; Advance 310; Play 7; Run; Hold; Continue; Advance 1500");
    // A Soft Reset between closing the door and the hold leaves the door's state word stale.
    // Continue must then act on the controller's present state.
    QTest::newRow("continue on a door state word the reset made stale") << QStringLiteral(
        "Kill Alarm; Door open; Advance 310; Door close; Soft Reset; Hold; Continue; "
        "Advance 1000; Advance 800; Advance 2000");
    QTest::newRow("limit while the door restores") << QStringLiteral(
        "Kill Alarm; Kill Alarm; Play 1; Type M3 S500; Door open; Type G0 X-0.01; "
        "Advance 500; Door close; Advance 2000; Advance 50; Continue; Advance 300; "
        "Select TBS; Jog Z+ 0.1 1000; Limit; Advance 1500");
    QTest::newRow("played line whose ok is lost") << QStringLiteral(
        "Stop; Load spare.T9; Continue; Advance 1500; Kill Alarm; Advance 50; Lose ok; "
        "Advance 50; Play 1; Advance 100; Jog X+ 0.1 200; Advance 5000; Advance 20; "
        "Continue");
    // A homing is still being written when the controller resets, so its line may reach the
    // controller after the reset.
    QTest::newRow("homing on the wire at a reset")
        << QStringLiteral("Home; Controller reset; Advance 500; Advance 2000");
    QTest::newRow("controller reset while the tool prompt is open") << QStringLiteral(
        "Kill Alarm; Advance 250; Play 11; Controller reset; Continue; Select T2; "
        "Advance 200; Continue");
    QTest::newRow("home while a run from a line starts") << QStringLiteral(
        "Kill Alarm; Advance 370; Run from 18; Continue; Home; Continue; Advance 2000");
    QTest::newRow("error on a played line while a typed move runs") << QStringLiteral(
        "Load mist; Kill Alarm; Advance 310; Door open; Error next; Play 0; Type G1 "
        "X-30 Z-5 F60; Door close; Advance 1500; Continue; Advance 1500");
    // Several events fall inside one time slice here. A state change and its return within one
    // slice are not seen by the per-slice state following.
    QTest::newRow("resume and tool prompt within one slice") << QStringLiteral(
        "Load groove; Home; Advance 5000; Advance 5000; Play 12; Advance 5000; "
        "Advance 1000; Advance 2000; Run; Advance 300; Load facing; Continue; "
        "Advance 150; Advance 500; Select T5; Hold; Advance 200; Advance 2000; "
        "Advance 800; Advance 500; Continue");
    // Shortened from a longer shrunk walk, and a unit test of its own (the
    // half step shows only with some timings).
    QTest::newRow("tool after a cancelled jog") << QStringLiteral(
        "Kill Alarm; Advance 300; Select T3; Jog Z- 1 1000; Type G0 X-1.234 Z-0.5; "
        "Continue; Advance 2000; Select T5; Advance 500; Jog X+ 0.1 1000; Advance 50; "
        "Select T1");
    QTest::newRow("jog refused, then released, before a tool change") << QStringLiteral(
        "Home; Advance 50; Stop; Hold; Load groove; Advance 300; Kill Alarm; Advance "
        "100; Run; Select T4; Advance 800; Advance 800; Advance 500; Continue; "
        "Advance 800; Continue; Advance 50; Play 7; Jog Z- 1 800; Advance 20; Run "
        "from 0; Advance 3000; Advance 2000; Continue");
    QTest::newRow("controller reset after a continue with the door open") << QStringLiteral(
        "Kill Alarm; Door open; Advance 200; Hold; Continue; Door close; Controller "
        "reset; Advance 370; Run");
    QTest::newRow("jog during a program's dwell") << QStringLiteral(
        "Load groove; Kill Alarm; Advance 300; Run from 7; Continue; Advance "
        "7500; Jog Z+ 1 200; Advance 3000");
    // A unit test of its own: the stale Idle shows only with some timings.
    QTest::newRow("jog on an idle report older than a typed move") << QStringLiteral(
        "Advance 500; Advance 500; Kill Alarm; Type G0 X-5 Z-2; Advance 150; Hold; "
        "Advance 500; Continue; Kill Alarm; Load facing; Kill Alarm; Advance 2000; "
        "Play 9; Advance 100; Type M7; Type G0 X-0.01; Jog X+ 0.1 800");
    QTest::newRow("jog cancelled again after a typed move")
        << QStringLiteral("Kill Alarm; Jog Z+ 0.01 200; Type G0 X-0.01; Advance 70; Select T1");
    QTest::newRow("tool change after a refused line") << QStringLiteral(
        "Kill Alarm; Load groove; Type G0 X-1.234 Z-0.5; Advance 250; Play 8; "
        "Advance 620; Select T2");
    QTest::newRow("tool change after a typed move answered late") << QStringLiteral(
        "Kill Alarm; Jog Z- 1 300; Type G0 X-1.234 Z-0.5; Advance 20; Select T5; "
        "Advance 1500");
    QTest::newRow("tool change after a lost and a stray ok") << QStringLiteral(
        "Kill Alarm; Lose ok; Jog X+ 1 200; Advance 20; Type G0 X-0.01; Stray ok; Select T1; "
        "Advance 120");
    QTest::newRow("count wrong behind the door") << QStringLiteral(
        "Kill Alarm; Load groove; Door open; Advance 310; Play 8; Count wrong; Door close; "
        "Advance 120; Advance 5000; Continue; Advance 3000");
    // Long scripts are replayed step by step like short ones, and on failure the whole trace is
    // printed. Their length leaves room for the timing that trips the invariant.
    QTest::newRow("door closed again across a reset") << QStringLiteral(
        "Advance 20; Advance 100; Advance 50; Advance 300; Hold; Advance 1500; Kill "
        "Alarm; Continue; Kill Alarm; Advance 100; Advance 150; Load facing; Advance "
        "3000; Advance 50; Advance 100; Advance 150; Hold; Advance 100; Continue; Run "
        "from 9; Door open; Load spare.T9; Stop; Advance 2000; Advance 50; Advance "
        "2000; Advance 100; Load mist; Advance 100; Type $X; Select T3; Advance 800; "
        "Advance 500; Door close; Advance 200; Stop; Hold; Run from 3; Advance 50; "
        "Continue; Door open; Select T5; Error next; Type G0 X-1.234 Z-0.5; Door "
        "close; Advance 2000; Advance 1000; Advance 20; Continue; Jog X+ 0.1 1200; "
        "Advance 2000; Advance 800");
    QTest::newRow("typed command's error taken for a played line's") << QStringLiteral(
        "Kill Alarm; Advance 300; Lose ok; Play 7; Advance 200; Door open; Advance 100; Error "
        "next; Type $G; Advance 1000; Door close; Advance 500; Continue; Advance 3000");
    QTest::newRow("cancel of a refused jog") << QStringLiteral(
        "Kill Alarm; Advance 300; Type G0 X-0.01; Advance 300; Error next; Jog Z+ 1 200; Select "
        "T1; Advance 100");
    QTest::newRow("tool change stopped behind the door") << QStringLiteral(
        "Home; Continue; Advance 500; Advance 5000; Advance 1500; Type M3 S500; Advance 1500; "
        "Run; Door open; Stop; Door close; Advance 3000");
    // "Stray [MSG:look]" sends an unrequested message. Only a stray "ok" can be mistaken for an
    // answer, so this one tests that other stray output changes nothing.
    QTest::newRow("relative jog after a cut jog") << QStringLiteral(
        "Advance 20; Kill Alarm; Advance 150; Advance 800; Limit; Advance 150; Advance 1500; Soft "
        "Reset; Advance 300; Play 7; Advance 200; Advance 500; Advance 500; Advance 150; Advance "
        "150; Advance 1500; Advance 20; Advance 800; Port loss; Port back; Type G1 X-2 Z-1 F300; "
        "Advance 50; Advance 100; Stray ok; Jog X- 0.1 200; Advance 300; Advance 50; Run from 0; "
        "Type $#; Advance 50; Select T3; Play 17; Advance 3000; Advance 2000; Kill Alarm; Jog X+ 1 "
        "1400; Continue; Play 3; Advance 3000; Advance 300; Door open; Advance 50; Advance 2000; "
        "Continue; Hold; Soft Reset; Advance 5000; Error next; Run; Advance 800; Continue; Advance "
        "1000; Home; Door close; Advance 300; Continue; Advance 200; Stop; Advance 100; Jog Z+ 0.1 "
        "1600; Advance 20; Jog Z- 0.01 400; Advance 1500; Advance 20; Stray [MSG:look]; Hold; "
        "Advance 200; Error next; Continue; Run; Advance 20; Advance 20; Advance 2000; Type M3 "
        "S500; Advance 5000; Advance 5000; Advance 500; Select T1");
  }
  // Parses the row's script, replays it on a fresh walker while collecting its trace, and fails
  // with the broken invariant's name, its detail and the full trace.
  void foundCases() {
    QFETCH(QString, steps);
    QString error;
    // ParseSteps reports a malformed script through the error string. The row then fails on its
    // own text before anything is replayed.
    const TWalkSteps walk = ParseSteps(steps, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QStringList trace;
    TWalker walker;
    // The lambda holds a reference to trace. trace is declared before walker, so it outlives every
    // call the walker can make.
    walker.OnTrace = [&trace](const QString& line) { trace << line; };
    const TWalkOutcome outcome = walker.Replay(walk);
    // A walk that could not be set up fails here with its own message, apart from an invariant
    // failure during replay.
    QVERIFY2(outcome.StartError.isEmpty(), qPrintable(outcome.StartError));
    // A replay that ends with no failure passes. Only the first failure is reported, and the trace
    // lets the walk be followed step by step.
    if (outcome.Failure)
      QFAIL(qPrintable(
          QStringLiteral("%1: %2\n%3")
              .arg(outcome.Failure->Name(), outcome.Failure->Detail, trace.join(u'\n'))));
  }
};

// Runs the tests under a core application with no widgets. The moc include follows because the
// Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestExplore)
#include "tst_explore.moc"
