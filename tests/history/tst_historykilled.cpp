// The history file through a panel killed at any moment (SIGKILL): a helper
// runs a program with tool changes on the simulator again and again,
// keeping a record after each tool change and at each run's end, and is
// killed at a different moment each round. The file stays a sound database
// holding every record the helper had written before it died.
#include <signal.h>

#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>
#include <map>

#include "ownfilesystem.h"
#include "runhistory.h"

namespace {

QString IntegrityCheck(const QString& file) {
  QString answer;
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
    db.setDatabaseName(file);
    if (db.open()) {
      QSqlQuery query(db);
      if (query.exec(QStringLiteral("PRAGMA integrity_check")) && query.next())
        answer = query.value(0).toString();
    }
  }
  QSqlDatabase::removeDatabase(QStringLiteral("check"));
  return answer;
}

}  // namespace

class TestHistoryKilled : public QObject {
  Q_OBJECT

 private slots:
  void everyWrittenRecordSurvives() {
    // On a file system of the test's own where it can have one, so the
    // syncs are cheap; a kill is a kill on any.
    TOwnFileSystem own(65536);
    QTemporaryDir plain;
    const QString folder = own.Ready() ? own.Path() : plain.path();
    const QString file = QDir(folder).filePath("h.db");
    // Start time of each run written -> the most tool changes written for it.
    std::map<qint64, int> written;
    QRandomGenerator random(20261216);
    for (int round = 0; round < 8; ++round) {
      QProcess helper;
      helper.start(QCoreApplication::applicationDirPath() + QStringLiteral("/history_helper"),
                   {QStringLiteral("runs"), folder});
      QVERIFY(helper.waitForStarted());
      // Killed after a few records and a random moment more: within a
      // write, between writes, mid-run.
      const int recordsBefore = 1 + int(random.bounded(6));
      int seen = 0;
      while (seen < recordsBefore) {
        QVERIFY2(helper.waitForReadyRead(60000), qPrintable(helper.readAllStandardError()));
        while (helper.canReadLine()) {
          const QList<QByteArray> words = helper.readLine().trimmed().split(' ');
          if (words.size() != 4 || words[0] != "kept") continue;
          int& tools = written[words[1].toLongLong()];
          tools = std::max(tools, words[2].toInt());
          ++seen;
        }
      }
      QTest::qWait(int(random.bounded(40)));
      ::kill(pid_t(helper.processId()), SIGKILL);
      QVERIFY(helper.waitForFinished(60000));
      // Lines printed before the kill were written before it.
      while (helper.canReadLine()) {
        const QList<QByteArray> words = helper.readLine().trimmed().split(' ');
        if (words.size() != 4 || words[0] != "kept") continue;
        int& tools = written[words[1].toLongLong()];
        tools = std::max(tools, words[2].toInt());
      }

      QCOMPARE(IntegrityCheck(file), QStringLiteral("ok"));
      std::map<qint64, int> kept;
      for (const TRunRecord& run : TRunHistory(file).Runs(100000))
        kept[run.Start.toMSecsSinceEpoch()] = int(run.ToolChanges.size());
      for (const auto& [start, tools] : written) {
        QVERIFY2(kept.count(start), qPrintable(QStringLiteral("run of %1 lost").arg(start)));
        QVERIFY(kept[start] >= tools);
      }
    }
  }
};

QTEST_GUILESS_MAIN(TestHistoryKilled)
#include "tst_historykilled.moc"
