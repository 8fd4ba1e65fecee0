// Saves killed at any moment (SIGKILL): a helper process saves each file the
// panel writes again and again, two versions in turn, and is killed as it
// starts a save, and while a save is under way (its new file beside the
// file: being written, synced or put in place). The file is always one
// version or the other, whole.
#include <signal.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QtTest>

#include "ownfilesystem.h"

namespace {

QByteArray ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The helper's new file beside path, its size; -1 while there is none.
qint64 NewFileSize(const QString& path) {
  const QFileInfo target(path);
  const QString prefix = u'.' + target.fileName() + u'.';
  for (const QFileInfo& entry :
       QDir(target.path()).entryInfoList(QDir::Files | QDir::Hidden | QDir::System))
    if (entry.fileName().startsWith(prefix)) return entry.size();
  return -1;
}

bool WaitForLine(QProcess& helper, const QByteArray& line) {
  for (;;) {
    while (helper.canReadLine())
      if (helper.readLine().trimmed() == line) return true;
    if (!helper.waitForReadyRead(60000)) return false;
  }
}

// Stops the helper as soon as a save of its own is seen under way; answers
// how much of the new file was written then, or -1 when none was seen.
qint64 StopDuringASave(QProcess& helper, const QString& path) {
  const QDeadlineTimer deadline(60000);
  while (!deadline.hasExpired()) {
    // Its "saving" lines must not fill the pipe and stop it.
    if (helper.waitForReadyRead(0)) helper.readAllStandardOutput();
    if (NewFileSize(path) < 0) continue;
    ::kill(pid_t(helper.processId()), SIGSTOP);
    const qint64 size = NewFileSize(path);
    if (size >= 0) return size;
    ::kill(pid_t(helper.processId()), SIGCONT);  // that save ended meanwhile
  }
  return -1;
}

}  // namespace

class TestSaveKilled : public QObject {
  Q_OBJECT

 private slots:
  void fileIsOldOrNew_data();
  void fileIsOldOrNew();
};

void TestSaveKilled::fileIsOldOrNew_data() {
  QTest::addColumn<QString>("kind");
  QTest::addColumn<bool>("duringASave");
  for (const char* kind : {"settings", "tools", "program"}) {
    QTest::addRow("%s, killed as a save starts", kind) << QString::fromLatin1(kind) << false;
    QTest::addRow("%s, killed during a save", kind) << QString::fromLatin1(kind) << true;
  }
}

void TestSaveKilled::fileIsOldOrNew() {
  QFETCH(QString, kind);
  QFETCH(bool, duringASave);
  // A file system of the test's own where it can have one: a kill is a
  // kill on any, and there its syncs cost nothing.
  TOwnFileSystem own(65536);
  QTemporaryDir plain;
  const QDir dir(own.Ready() ? own.Path() : plain.path());
  const QString path = dir.filePath(QStringLiteral("saved"));
  QList<qint64> writtenWhenKilled;
  for (int round = 0; round < 3; ++round) {
    QProcess helper;
    helper.start(QCoreApplication::applicationDirPath() + QStringLiteral("/savekilled_helper"),
                 {kind, path});
    QVERIFY2(WaitForLine(helper, "ready"), qPrintable(helper.readAllStandardError()));
    const QByteArray versionA = ReadFile(path + QStringLiteral(".A"));
    const QByteArray versionB = ReadFile(path + QStringLiteral(".B"));
    QVERIFY(!versionA.isEmpty() && versionA != versionB);
    if (duringASave)
      writtenWhenKilled << StopDuringASave(helper, path);
    else
      QVERIFY(WaitForLine(helper, "saving " + QByteArray::number(round + 1)));
    helper.kill();
    QVERIFY(helper.waitForFinished(60000));
    const QByteArray after = ReadFile(path);
    QVERIFY2(after == versionA || after == versionB,
             qPrintable(QStringLiteral("%1 bytes, neither version").arg(after.size())));
    // What a killed save leaves is its unfinished new file, never the file.
    for (const QString& entry : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
      if (entry.startsWith(u'.')) QVERIFY(QFile::remove(dir.filePath(entry)));
  }
  if (duringASave) {
    qInfo() << "bytes of the new file written when killed:" << writtenWhenKilled;
    QVERIFY2(!writtenWhenKilled.contains(-1), "a save was never seen under way");
  }
}

QTEST_GUILESS_MAIN(TestSaveKilled)
#include "tst_savekilled.moc"
