// The one way every file is saved: a save that cannot put every byte on the
// disk (a full file system, a file-size limit, a missing folder) leaves the
// original byte for byte and names the file and the reason; a save that
// succeeds replaces the file whole, keeps its permissions and a link to it,
// and leaves nothing else behind.
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "ownfilesystem.h"
#include "safefile.h"

namespace {

QByteArray ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  QCOMPARE(file.write(bytes), bytes.size());
}

// Every entry of the folder, hidden ones included.
QStringList Entries(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

}  // namespace

class TestSafeFile : public QObject {
  Q_OBJECT

 private slots:
  void replacesTheWholeFile();
  void keepsPermissionsAndLinks();
  void failureLeavesTheOriginal_data();
  void failureLeavesTheOriginal();
  void missingFolderIsNamed();
};

void TestSafeFile::replacesTheWholeFile() {
  QTemporaryDir dir;
  const QString path = dir.filePath("grbl_tools.txt");
  WriteFile(path, QByteArray(5000, 'x'));
  SaveFileSafely(path, "short\r\n");
  QCOMPARE(ReadFile(path), QByteArray("short\r\n"));
  {
    TSafeFile file(path);
    file.Write("in ");
    file.Write("pieces");
    file.Commit();
  }
  QCOMPARE(ReadFile(path), QByteArray("in pieces"));
  QCOMPARE(Entries(dir.path()), QStringList{"grbl_tools.txt"});
  // A save given up before Commit changes nothing and leaves nothing.
  {
    TSafeFile file(path);
    file.Write("never committed");
  }
  QCOMPARE(ReadFile(path), QByteArray("in pieces"));
  QCOMPARE(Entries(dir.path()), QStringList{"grbl_tools.txt"});
}

void TestSafeFile::keepsPermissionsAndLinks() {
  QTemporaryDir dir;
  QVERIFY(QDir(dir.path()).mkdir("etc"));
  const QString target = dir.filePath("etc/velmora.ini");
  const QString link = dir.filePath("velmora.ini");
  WriteFile(target, "[Main]\n");
  QVERIFY(::chmod(QFile::encodeName(target).constData(), 0640) == 0);
  QVERIFY(QFile::link(target, link));
  SaveFileSafely(link, "[Main]\nTheme=Snow\n");
  QVERIFY(QFileInfo(link).isSymLink());
  QCOMPARE(ReadFile(target), QByteArray("[Main]\nTheme=Snow\n"));
  struct stat info {};
  QVERIFY(::stat(QFile::encodeName(target).constData(), &info) == 0);
  QCOMPARE(info.st_mode & 07777, mode_t(0640));
  QCOMPARE(Entries(dir.filePath("etc")), QStringList{"velmora.ini"});
}

void TestSafeFile::failureLeavesTheOriginal_data() {
  QTest::addColumn<bool>("fullDisk");
  QTest::addColumn<int>("bytes");
  // A few hundred bytes is what a buffering writer kept back and then lost.
  QTest::newRow("full file system, small file") << true << 300;
  QTest::newRow("full file system, large file") << true << 3000000;
  QTest::newRow("file size limit, small file") << false << 300;
  QTest::newRow("file size limit, large file") << false << 3000000;
}

void TestSafeFile::failureLeavesTheOriginal() {
  QFETCH(bool, fullDisk);
  QFETCH(int, bytes);
  TOwnFileSystem disk;
  QTemporaryDir plain;
  if (fullDisk && !disk.Ready())
    QSKIP(qPrintable(QStringLiteral("no full file system: %1; the file size limit rows stand in")
                         .arg(disk.Reason)));
  const QString folder = fullDisk ? disk.Path() : plain.path();
  const QString path = folder + QStringLiteral("/grbl_tools.txt");
  const QByteArray original = "TBS|Base|0.000,0.000,0.000|\r\nT1|Facing|1.250,0.000,-2.400|\r\n";
  WriteFile(path, original);
  if (fullDisk) QVERIFY(disk.Fill());
  const QStringList before = Entries(folder);

  QString told;
  {
    std::unique_ptr<TFileSizeLimit> limit;
    if (!fullDisk) limit = std::make_unique<TFileSizeLimit>(100);
    try {
      SaveFileSafely(path, QByteArray(bytes, 'T'));
    } catch (const TFileError& error) {
      told = QString::fromStdString(error.what());
      QCOMPARE(error.FileName, path);
    }
  }
  QCOMPARE(ReadFile(path), original);
  QVERIFY2(told.contains(path), qPrintable(told));
  const QString reason = ErrorReason(fullDisk ? ENOSPC : EFBIG);
  QVERIFY2(told.contains(reason), qPrintable(told + " / " + reason));
  QCOMPARE(Entries(folder), before);
}

void TestSafeFile::missingFolderIsNamed() {
  QTemporaryDir dir;
  const QString path = dir.filePath("gone/velmora.ini");
  try {
    SaveFileSafely(path, "[Main]\n");
    QFAIL("no error");
  } catch (const TFileError& error) {
    const QString told = QString::fromStdString(error.what());
    QVERIFY2(told.contains(path) && told.contains(ErrorReason(ENOENT)), qPrintable(told));
  }
  QVERIFY(!QFile::exists(path));
}

QTEST_GUILESS_MAIN(TestSafeFile)
#include "tst_safefile.moc"
