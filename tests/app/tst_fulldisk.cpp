// Every file the panel writes, saved when no byte more fits: on a full file
// system (a tmpfs of the test's own, where the test may mount one) and past
// a file-size limit. The tool table, the program and the configuration (at
// the Close command and when a setting changes) each stay byte for byte as
// they were, the operator is told which file and why, and nothing is left
// beside the file.
#include <QDir>
#include <QFile>
#include <QTest>

#include "frmgcodeview.h"
#include "frmtoollibrary.h"
#include "gcodesender.h"
#include "modalwatch.h"
#include "ownfilesystem.h"
#include "panelfixture.h"

namespace {

QByteArray ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList Entries(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// A working directory as the panel is started in: its data files and a
// program of 100 lines.
QString MakeWorkingDirectory(const QString& place) {
  const QString work = QDir(place).filePath(QStringLiteral("work"));
  QDir(place).mkdir(QStringLiteral("work"));
  for (const char* name : {"grbl_settings.txt", "grbl_tools.txt", "grbl_error.txt",
                           "grbl_alarm.txt", "grbl_opt.txt", "kbdlayout.txt", "kbdnumpad.txt"})
    QFile::copy(QString::fromLatin1(name), QDir(work).filePath(QString::fromLatin1(name)));
  QFile program(QDir(work).filePath(QStringLiteral("part.gcode")));
  if (program.open(QIODevice::WriteOnly))
    for (int i = 0; i < 100; ++i) program.write("G1 X" + QByteArray::number(i) + " Z-2.5 F120\r\n");
  return work;
}

}  // namespace

class TestFullDisk : public QObject {
  Q_OBJECT

 private slots:
  void savedFileStaysAsItWas_data();
  void savedFileStaysAsItWas();
};

void TestFullDisk::savedFileStaysAsItWas_data() {
  QTest::addColumn<QString>("file");
  QTest::addColumn<bool>("fullDisk");  // or a file-size limit
  for (const bool fullDisk : {true, false})
    for (const char* file : {"tool table", "program", "settings at close", "settings changed"})
      QTest::addRow("%s, %s", file, fullDisk ? "full file system" : "file size limit")
          << QString::fromLatin1(file) << fullDisk;
}

void TestFullDisk::savedFileStaysAsItWas() {
  QFETCH(QString, file);
  QFETCH(bool, fullDisk);
  TOwnFileSystem disk(4096);
  if (fullDisk && !disk.Ready())
    QSKIP(qPrintable(QStringLiteral("no full file system: %1; the file size limit rows stand in")
                         .arg(disk.Reason)));
  QTemporaryDir plain;
  const QString place = fullDisk ? disk.Path() : plain.path();
  const QString work = MakeWorkingDirectory(place);
  const QString home = QDir::currentPath();
  QVERIFY(QDir::setCurrent(work));
  TPanelFixture panel("[ComPort]\r\nPort=/dev/ttyUSB0\r\n[Main]\r\nStatusBlend=200\r\n", true, true,
                      place);
  QDir::setCurrent(home);
  TfrmMain* main = panel.Main;
  QVERIFY(!main->Terminated);

  // Something to save in each file.
  QString path;
  if (file == QLatin1String("tool table")) {
    path = main->frmToolLibrary->ToolFileName;
    main->GCodeSender->Tools[1]->Name = QStringLiteral("Edited");
  } else if (file == QLatin1String("program")) {
    path = QDir(work).filePath(QStringLiteral("part.gcode"));
    main->LoadGCodeFile(path);
    QCOMPARE(main->GCodeSender->LineCount(), 100);
    main->GCodeSender->Lines[5].SetText(QStringLiteral("G0 X99 (edited)"));
  } else {
    path = panel.IniPath();
    main->StatusBlend = 17;
  }
  QVERIFY(path.startsWith(place));
  const QByteArray original = ReadFile(path);
  QVERIFY(!original.isEmpty());
  if (fullDisk) QVERIFY(disk.Fill());
  const QStringList entries = Entries(QFileInfo(path).path());

  QStringList told;
  {
    std::unique_ptr<TFileSizeLimit> limit;
    if (!fullDisk) limit = std::make_unique<TFileSizeLimit>(16);
    TModalWatch boxes;
    if (file == QLatin1String("tool table")) {
      main->frmToolLibrary->btnSaveClick();
    } else if (file == QLatin1String("program")) {
      main->frmGCodeView->btnSaveClick();
    } else if (file == QLatin1String("settings at close")) {
      main->Button1Click();
      QVERIFY(main->isVisible());  // the settings were not kept: the panel stays open
    } else {
      main->StatusBlendChanged(17);
      QTRY_VERIFY(
          main->GCodeSender->LastMessage().startsWith(QStringLiteral("CONFIGURATION NOT SAVED: ")));
      told << main->GCodeSender->LastMessage();
    }
    told << boxes.Texts;
  }
  QCOMPARE(ReadFile(path), original);
  QCOMPARE(told.size(), 1);
  const QString reason = ErrorReason(fullDisk ? ENOSPC : EFBIG);
  QVERIFY2(told[0].contains(path) && told[0].contains(reason), qPrintable(told[0]));
  QCOMPARE(Entries(QFileInfo(path).path()), entries);
}

QTEST_MAIN(TestFullDisk)
#include "tst_fulldisk.moc"
