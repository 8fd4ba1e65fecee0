// The history file when it cannot be written: locked by another process,
// on a full disk, no database at all. Each is told once, naming the file,
// and the records wait in memory until the file can take them. And the
// check before a recorded run's program is loaded again.
#include <QCryptographicHash>
#include <QProcess>
#include <QtTest>

#include "ownfilesystem.h"
#include "programcheck.h"
#include "runhistory.h"

namespace {

TRunRecord Run(quint32 id, const QString& file = QStringLiteral("/srv/part.gcode")) {
  TRunRecord run;
  run.RunId = id;
  run.FileName = file;
  run.FileSize = 1234;
  run.Checksum = "ab12";
  run.FirstLine = QStringLiteral("0");
  run.LastLine = QString::number(100 + id);
  run.Start = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000 + id * 60'000);
  run.End = run.Start.addSecs(42);
  run.ActualMs = 42'000;
  run.Ending = TRunRecord::TEnding::Finished;
  return run;
}

void Write(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

}  // namespace

class TestHistory : public QObject {
  Q_OBJECT

 private slots:
  // Every field back as written; a later state of a run replaces its row;
  // newest first.
  void recordsComeBackNewestFirst() {
    QTemporaryDir dir;
    const QString file = dir.filePath("h.db");
    TRunRecord first = Run(1);
    first.EstimateMs = 61'000;
    first.ToolChanges = QStringList{"T1", "T2M6"};
    first.FeedMin = 50;
    first.FeedMax = 120;
    first.RapidMin = 25;
    first.SpindleMin = 90;
    first.SpindleMax = 100;
    first.EndText = QStringLiteral("GSENDER: GCODE FINISHED");
    TRunRecord second = Run(2);
    second.Ending = TRunRecord::TEnding::Running;
    second.End = QDateTime();
    {
      TRunHistory history(file);
      QVERIFY(history.Keep(first));
      QVERIFY(history.Keep(second));
      second.Ending = TRunRecord::TEnding::ConnectionLost;
      second.End = second.Start.addSecs(5);
      QVERIFY(history.Keep(second));
    }
    const std::vector<TRunRecord> runs = TRunHistory(file).Runs();
    QCOMPARE(runs.size(), size_t(2));
    // The sender's run number belongs to one process only.
    first.RunId = second.RunId = 0;
    QCOMPARE(runs[0], second);
    QCOMPARE(runs[1], first);
  }

  void problemIsToldOnceAndRecordsWait_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("reason");
    QTest::addRow("no database") << "corrupt"
                                 << "file is not a database";
    QTest::addRow("locked by another process") << "locked"
                                               << "database is locked";
    QTest::addRow("full disk") << "full"
                               << "database or disk is full";
  }
  void problemIsToldOnceAndRecordsWait() {
    QFETCH(QString, fault);
    QFETCH(QString, reason);
    TOwnFileSystem disk(512);
    if (fault == QLatin1String("full") && !disk.Ready()) QSKIP(qPrintable(disk.Reason));
    QTemporaryDir plain;
    const QString file = QDir(disk.Ready() ? disk.Path() : plain.path()).filePath("h.db");
    QProcess locker;
    if (fault == QLatin1String("corrupt")) Write(file, QByteArray(8192, 'x'));
    TRunHistory history(file);
    QStringList told;
    history.OnProblem = [&](const QString& problem) { told << problem; };
    history.OpenAhead();  // as the panel starts: a problem waits for a record
    QVERIFY(told.isEmpty());
    if (fault != QLatin1String("corrupt")) QVERIFY(history.Keep(Run(1)));
    if (fault == QLatin1String("full")) QVERIFY(disk.Fill());
    if (fault == QLatin1String("locked")) {
      // Another process holds the write lock until it is ended.
      locker.start(QCoreApplication::applicationDirPath() + QStringLiteral("/history_helper"),
                   {QStringLiteral("lock"), file});
      QVERIFY(locker.waitForReadyRead(30000));
      QCOMPARE(locker.readLine().trimmed(), QByteArray("locked"));
    }
    // Many records, larger than the room left on a full disk.
    for (quint32 id = 2; id < 40; ++id) {
      TRunRecord run = Run(id);
      run.EndText = QString(400, u'e');
      QVERIFY(!history.Keep(run));
    }
    QCOMPARE(told.size(), 1);
    QVERIFY2(told[0].contains(file) && told[0].contains(reason), qPrintable(told[0]));
    QCOMPARE(history.Unsaved(), 38);
    QCOMPARE(history.Runs().front().RunId, 39u);  // shown all the same

    // The fault gone, the waiting records go with the next one.
    if (fault == QLatin1String("corrupt")) QVERIFY(QFile::remove(file));
    if (fault == QLatin1String("full")) QVERIFY(QFile::remove(disk.Path() + "/filler"));
    if (fault == QLatin1String("locked")) {
      locker.closeWriteChannel();
      QVERIFY(locker.waitForFinished(30000));
    }
    QVERIFY(history.Keep(Run(40)));
    QCOMPARE(history.Unsaved(), 0);
    QCOMPARE(TRunHistory(file).Runs().size(), size_t(fault == QLatin1String("corrupt") ? 39 : 40));
    QCOMPARE(told.size(), 1);
  }

  void programIsLoadedAgainOnlyAsItRan_data() {
    QTest::addColumn<QByteArray>("now");  // empty: the file is gone
    QTest::addColumn<QString>("refusal");
    QTest::addRow("unchanged") << QByteArray("G0 X1\nG1 Z-2 F100\n") << QString();
    QTest::addRow("gone") << QByteArray() << "IS GONE";
    QTest::addRow("other size") << QByteArray("G0 X1\nG1 Z-2 F1000\n") << "19 NOW";
    QTest::addRow("same size, other content")
        << QByteArray("G0 X7\nG1 Z-2 F100\n") << "SAME SIZE, OTHER CONTENT";
  }
  void programIsLoadedAgainOnlyAsItRan() {
    QFETCH(QByteArray, now);
    QFETCH(QString, refusal);
    QTemporaryDir dir;
    const QByteArray ran("G0 X1\nG1 Z-2 F100\n");
    TRunRecord run = Run(1, dir.filePath("part.gcode"));
    run.FileSize = ran.size();
    run.Checksum = QCryptographicHash::hash(ran, QCryptographicHash::Sha256).toHex();
    if (!now.isEmpty()) Write(run.FileName, now);
    const QString answer = ReloadRefusal(run);
    if (refusal.isEmpty()) {
      QCOMPARE(answer, QString());
    } else {
      QVERIFY2(answer.contains(refusal) && answer.contains(run.FileName), qPrintable(answer));
    }
  }
};

QTEST_GUILESS_MAIN(TestHistory)
#include "tst_history.moc"
