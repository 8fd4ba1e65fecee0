// Loading a program in steps: the event loop runs between the steps, the
// program in force stays until the new one is read whole, the outcome is
// that of a load in one go, and a load gives way to a newer load, to a
// cancel and to a run started meanwhile.
#include <QtTest>

#include "senderrig.h"

namespace {

// Lines of every kind a load must keep: CR LF, LF and CR breaks, an empty
// line, a byte the controller acts on (line 3) and an overlong line (line 4).
// A program of n lines from here has n + 6 lines.
QByteArray Program(int lines, char axis) {
  QByteArray text = "%\r\nG21 G18\n\r? G0 X0\r\n" + QByteArray(90, 'X') + "1\r\n";
  for (int i = 0; i < lines; ++i)
    text += "G1 " + QByteArray(1, axis) + QByteArray::number(i % 40) + ".125 Z-" +
            QByteArray::number(i % 97) + ".5 F200 (pass " + QByteArray::number(i) + ")\r\n";
  return text + "M30";
}

// More than the link takes at once: the run is still streaming after its
// first pass.
const QByteArray RunLongerThanTheBudget = QByteArray("G1 X1.000 Z-2.000 F100\n").repeated(20);

QStringList Texts(const TGCodeSender& sender) {
  QStringList texts;
  for (const TGCodeLine& line : sender.Lines) texts << line.NumberText() + u' ' + line.TextString();
  return texts;
}

// A sender that takes the smallest steps, and what it tells of the load.
struct TStepRig : TSenderRig {
  QList<double> Progress;
  QList<qsizetype> LinesMeanwhile;  // the program in force at each step
  QStringList Ends;

  TStepRig() {
    Sender.LoadStepMs = 0;
    Sender.LoadAtOnceBytes = 0;
    Sender.OnLoadProgress = [this] {
      Progress << Sender.LoadProgress();
      LinesMeanwhile << Sender.LineCount();
    };
    Sender.OnLoadEnd = [this](bool loaded, const QString& problem) {
      Ends << (loaded ? QStringLiteral("loaded ") + QFileInfo(Sender.FileName).fileName()
                      : QStringLiteral("not loaded: ") + problem);
    };
  }
  QString Write(const QString& name, const QByteArray& bytes) {
    const QString path = Dir.filePath(name);
    WriteFile(path, bytes);
    return path;
  }
};

}  // namespace

class TestProgramLoad : public QObject {
  Q_OBJECT

 private slots:
  void loadsInStepsAsInOneGo();
  void shortProgramLoadsAtOnce();
  void newerLoadAndCancel();
  void runStartedMeanwhileKeepsTheProgram();
  void refusedAsLoadProgramRefuses();
};

void TestProgramLoad::loadsInStepsAsInOneGo() {
  TStepRig rig;
  const QString longer = rig.Write(QStringLiteral("long.nc"), Program(60000, 'X'));
  rig.Load("G0 X1\nG0 X2\n");
  TGCodeSender inOneGo;
  QVERIFY(inOneGo.LoadProgram(longer));

  int turns = 0;  // of the event loop while the load runs
  QTimer beside;
  QObject::connect(&beside, &QTimer::timeout, &beside, [&] { ++turns; });
  beside.start(0);
  QVERIFY(rig.Sender.BeginLoadProgram(longer));
  QVERIFY(rig.Sender.LoadingProgram());
  QCOMPARE(rig.Sender.LoadingFileName(), longer);
  QCOMPARE(rig.Sender.LineCount(), 2);
  QTRY_COMPARE_WITH_TIMEOUT(rig.Ends, QStringList{"loaded long.nc"}, 120000);
  QVERIFY(!rig.Sender.LoadingProgram());

  QVERIFY2(rig.Progress.size() > 10, qPrintable(QString::number(rig.Progress.size())));
  QVERIFY(std::is_sorted(rig.Progress.begin(), rig.Progress.end()));
  QVERIFY(rig.Progress.first() > 0 && rig.Progress.last() <= 1);
  QVERIFY(turns >= rig.Progress.size() / 2);
  QCOMPARE(rig.LinesMeanwhile, QList<qsizetype>(rig.LinesMeanwhile.size(), 2));

  QCOMPARE(rig.Sender.FileName, longer);
  QCOMPARE(rig.Sender.CurrentLine, 0);
  QCOMPARE(Texts(rig.Sender), Texts(inOneGo));
  // The lines the controller cannot take are named as by a load in one go.
  const QStringList named = inOneGo.Messages.All();
  QCOMPARE(named.size(), 2);
  QCOMPARE(rig.Sender.Messages.All().mid(rig.Sender.Messages.Count() - 2), named);
}

void TestProgramLoad::shortProgramLoadsAtOnce() {
  TSenderRig rig;
  QStringList ends;
  rig.Sender.OnLoadEnd = [&](bool loaded, const QString&) { ends << (loaded ? "yes" : "no"); };
  const QString path = rig.Dir.filePath(QStringLiteral("short.nc"));
  TSenderRig::WriteFile(path, Program(100, 'Z'));
  QVERIFY(rig.Sender.BeginLoadProgram(path));
  QCOMPARE(ends, QStringList{"yes"});
  QVERIFY(!rig.Sender.LoadingProgram());
  QCOMPARE(rig.Sender.LineCount(), 106);
}

void TestProgramLoad::newerLoadAndCancel() {
  TStepRig rig;
  const QString first = rig.Write(QStringLiteral("first.nc"), Program(30000, 'X'));
  const QString second = rig.Write(QStringLiteral("second.nc"), Program(20000, 'Z'));
  QVERIFY(rig.Sender.BeginLoadProgram(first));
  QVERIFY(rig.Sender.BeginLoadProgram(second));
  QCOMPARE(rig.Sender.LoadingFileName(), second);
  QTRY_COMPARE_WITH_TIMEOUT(rig.Ends, QStringList{"loaded second.nc"}, 120000);
  QCOMPARE(rig.Sender.LineCount(), 20006);

  QVERIFY(rig.Sender.BeginLoadProgram(first));
  rig.Sender.CancelLoadProgram();
  QVERIFY(!rig.Sender.LoadingProgram());
  QCoreApplication::processEvents();
  QCOMPARE(rig.Ends, QStringList{"loaded second.nc"});
  QCOMPARE(rig.Sender.FileName, second);
  QCOMPARE(rig.Sender.LineCount(), 20006);
}

// A run started while a program loads (the view's one-line play, a run from
// a line) runs the program shown; the new one must not take its place.
void TestProgramLoad::runStartedMeanwhileKeepsTheProgram() {
  TStepRig rig;
  rig.Load(RunLongerThanTheBudget);
  const QString longer = rig.Write(QStringLiteral("long.nc"), Program(30000, 'X'));
  QVERIFY(rig.Sender.BeginLoadProgram(longer));
  rig.Sender.RunProgram();
  QVERIFY2(rig.Sender.IsStreaming(), qPrintable(rig.Sender.LastMessage()));
  QTRY_COMPARE_WITH_TIMEOUT(rig.Ends, QStringList{"not loaded: "}, 120000);
  QCOMPARE(rig.Sender.LineCount(), 20);
  QCOMPARE(rig.Sender.LastMessage(),
           QStringLiteral("GSENDER: A PROGRAM RUN STARTED WHILE long.nc WAS LOADING; IT WAS NOT "
                          "LOADED"));
}

void TestProgramLoad::refusedAsLoadProgramRefuses() {
  TStepRig rig;
  QVERIFY(!rig.Sender.BeginLoadProgram(rig.Dir.filePath(QStringLiteral("missing.nc"))));
  QVERIFY_THROWS_EXCEPTION(TFileError, rig.Sender.BeginLoadProgram(rig.Dir.path()));
  rig.Load(RunLongerThanTheBudget);
  rig.Sender.RunProgram();
  const QString other = rig.Write(QStringLiteral("other.nc"), "G0 Z1\n");
  QVERIFY(!rig.Sender.BeginLoadProgram(other));
  QCOMPARE(rig.Sender.LastMessage(),
           QStringLiteral("GSENDER: STOP THE RUNNING PROGRAM BEFORE LOADING ANOTHER"));
  QVERIFY(!rig.Sender.LoadingProgram());
  QCOMPARE(rig.Ends, QStringList());
}

QTEST_GUILESS_MAIN(TestProgramLoad)
#include "tst_programload.moc"
