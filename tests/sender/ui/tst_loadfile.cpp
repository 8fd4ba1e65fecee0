// The file loader: ListFolder on a temporary tree, the ".." walk up to the
// drive list and back down, choosing a file, Cancel remembering the folder,
// and folders that are missing or cannot be read.
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListView>
#include <QStorageInfo>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QtTest>

#include "folderlist.h"
#include "frmloadfile.h"
#include "loadertouch.h"
#include "picturebutton.h"
#include "tahomafont.h"

// Every slot works on the one tree that initTestCase builds in Tree. QTemporaryDir removes that
// tree again when the test object is destroyed, so slots that add files must delete them or expect
// them to stay for later slots.
class TestLoadFile : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void listFolder_data();
  void listFolder();
  void unreadableFolder();
  void walkUpToTheDrivesAndBack();
  void shortFolderIsNoDrive();
  void chooseFile();
  void cancelRemembersTheFolder();
  void nothingSelectedOrVanished();
  void showEndsDriveListMode();

 private:
  QTemporaryDir Tree;
};

namespace {

// Opening for writing creates an empty file. A QVERIFY failure here returns only from Touch, not
// from the caller, though the failure is still recorded.
void Touch(const QString& path) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
}

// While it lives the process acts as an ordinary user, for whom folder
// permissions count (root reads every folder).
struct TOrdinaryUser {
  // Switched is true only when the process runs as root and seteuid succeeds. Otherwise nothing
  // changes, and the destructor does nothing. For a user who is not root, "locked" stays
  // unreadable anyway.
  const bool Switched = geteuid() == 0 && seteuid(65534) == 0;
  ~TOrdinaryUser() {
    // If root cannot be regained, the remaining slots would run without the rights they had. The
    // process therefore stops instead of going on.
    if (Switched && seteuid(0) != 0) qFatal("cannot return to root");
  }
};

}  // namespace

// Each name serves a row of listFolder_data: mixed case, numbers of one and two digits, hidden
// entries, a file with no extension and one ending in a dot.
void TestLoadFile::initTestCase() {
  RegisterTahomaFonts();
  QVERIFY(Tree.isValid());
  QDir tree(Tree.path());
  for (const char* folder : {"b_dir", "A_dir", ".hidden_dir", "dir10", "dir2", "A_dir/deep",
                             "only_files", "locked", "sorting"})
    QVERIFY(tree.mkpath(folder));
  for (const char* file : {"a.gcode",
                           "b.GCODE",
                           "c.nc",
                           "x.g",
                           "noext",
                           "file10.gcode",
                           "file2.gcode",
                           ".hidden.gcode",
                           "Z.gcode",
                           "trail.",
                           "A_dir/deep/part.gcode",
                           "only_files/one.gcode",
                           "only_files/two.nc",
                           "locked/secret.gcode",
                           "sorting/Part10.gcode",
                           "sorting/part2.gcode",
                           "sorting/part02.gcode",
                           "sorting/part1b.gcode",
                           "sorting/part1a.gcode",
                           "sorting/zebra.gcode",
                           "sorting/\u00c4rger.gcode",
                           "sorting/b.gcode"})
    Touch(tree.filePath(file));
  // Readable for the ordinary user of unreadableFolder, except "locked".
  QFile::setPermissions(Tree.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                         QFile::ReadOther | QFile::ExeOther);
  // With every permission bit cleared, only root can list "locked".
  QFile::setPermissions(tree.filePath("locked"), {});
}

// The folder is relative to the tree, and "" is the tree itself. Extensions are separated by ';'.
// Readable is the expected return value of ListFolder.
void TestLoadFile::listFolder_data() {
  QTest::addColumn<QString>("folder");
  QTest::addColumn<QString>("extensions");
  QTest::addColumn<bool>("readable");
  QTest::addColumn<QStringList>("entries");
  // ".." always leads, and ".hidden_dir" never shows. A_dir comes before b_dir because case is
  // ignored, and dir2 comes before dir10 because numbers are compared by value.
  const QStringList folders{"..",    "A_dir",  "b_dir",      "dir2",
                            "dir10", "locked", "only_files", "sorting"};
  // Folders first, hidden ones left out; files in natural order without
  // regard to case, hidden ones listed; ".g" occurs in ".gcode".
  QTest::newRow(".gcode") << ""
                          << ".gcode" << true
                          << folders + QStringList{".hidden.gcode", "a.gcode", "file2.gcode",
                                                   "file10.gcode",  "x.g",     "Z.gcode"};
  // Adding ".nc" brings in only c.nc. It sorts between a.gcode and file2.gcode. "noext" and
  // "trail." still stay out.
  QTest::newRow(".gcode;.nc") << ""
                              << ".gcode;.nc" << true
                              << folders + QStringList{".hidden.gcode", "a.gcode",      "c.nc",
                                                       "file2.gcode",   "file10.gcode", "x.g",
                                                       "Z.gcode"};
  // The match is case sensitive, so x.g drops out: ".g" does not occur in ".GCODE".
  QTest::newRow("exact case") << ""
                              << ".GCODE" << true << folders + QStringList{"b.GCODE"};
  // An empty filter lists no files at all, only the folders.
  QTest::newRow("no filter") << ""
                             << "" << true << folders;
  QTest::newRow("files without subfolders")
      << "only_files"
      << ".gcode;.nc" << true << QStringList{"..", "one.gcode", "two.nc"};
  // Numbers by value, case and leading zeros aside; the same number with
  // leading zeros first.
  QTest::newRow("natural order")
      << "sorting"
      << ".gcode" << true
      << QStringList{"..",           "b.gcode",      "part1a.gcode",
                     "part1b.gcode", "part02.gcode", "part2.gcode",
                     "Part10.gcode", "zebra.gcode",  QStringLiteral("\u00c4rger.gcode")};
  // A failed listing still leaves ".." so the user can go up, and "left over" is gone.
  QTest::newRow("missing") << "no_such_folder"
                           << ".gcode" << false << QStringList{".."};
  // A path naming a file is treated like a folder that cannot be read.
  QTest::newRow("a file") << "a.gcode"
                          << ".gcode" << false << QStringList{".."};
}

void TestLoadFile::listFolder() {
  QFETCH(QString, folder);
  QFETCH(QString, extensions);
  QFETCH(bool, readable);
  QFETCH(QStringList, entries);
  // The list starts non-empty to show that ListFolder replaces its content rather than appending
  // to it.
  QStringList items{"left over"};
  QCOMPARE(ListFolder(QDir(Tree.path()).filePath(folder), extensions, items), readable);
  QCOMPARE(items, entries);
}

void TestLoadFile::unreadableFolder() {
  const QString locked = QDir(Tree.path()).filePath("locked");
  TfrmLoadFile dialog;
  dialog.CurrentFolder = locked;
  dialog.Extensions = ".gcode";
  {
    // Only the direct listing and show() run as the ordinary user. The steps after the block run
    // with the original rights again.
    TOrdinaryUser user;
    QStringList items;
    QVERIFY(!ListFolder(locked, ".gcode", items));
    QCOMPARE(items, QStringList({".."}));
    dialog.show();
  }
  // The ".." listing made by show() stays after the rights return, since nothing lists the folder
  // again.
  QCOMPARE(dialog.Entries(), QStringList({".."}));
  QCOMPARE(dialog.lblCurrentFolder->text(), locked + "   (cannot be read)");
  // Going up from there works as usual.
  QVERIFY(OpenEntry(&dialog, ".."));
  QCOMPARE(dialog.Folder, Tree.path());
  QVERIFY(dialog.Entries().contains("locked"));
}

void TestLoadFile::walkUpToTheDrivesAndBack() {
  const QString start = QDir(Tree.path()).filePath("A_dir/deep");
  TfrmLoadFile dialog;
  dialog.CurrentFolder = start;
  dialog.Extensions = ".gcode";
  dialog.show();
  QCOMPARE(dialog.lblCurrentFolder->text(), start);
  QCOMPARE(dialog.Entries(), QStringList({"..", "part.gcode"}));
  // The first show selects nothing. After each step up, ".." is selected instead (index 0).
  QVERIFY(dialog.SelectedEntry() == -1);

  // Up, one parent at a time, until the root of the tree's file system: a
  // mounted file system's root leads to the drive list.
  QString folder = start;
  QStringList walked{start};
  while (!dialog.DriveListMode) {
    // The parent is taken before the step, so it can be compared with the folder that ".." opens.
    const QString parent = QFileInfo(folder).path();
    QVERIFY(OpenEntry(&dialog, ".."));
    // In drive list mode Folder is not compared. folder therefore still holds the last real
    // folder, the file system root.
    if (dialog.DriveListMode) break;
    QCOMPARE(dialog.Folder, parent);
    QCOMPARE(dialog.lblCurrentFolder->text(), parent);
    QCOMPARE(dialog.SelectedEntry(), 0);  // ".." again, ready for the next touch
    QCOMPARE(dialog.Entries().value(0), QStringLiteral(".."));
    folder = parent;
    // Prepending keeps walked ordered from the root down to start, the order the descent below
    // needs.
    walked.prepend(folder);
  }
  // The list opened where a file system starts.
  const QString root = QStorageInfo(start).rootPath();
  // For example, if the tree lay on a file system mounted at /tmp, the walk would stop at /tmp and
  // not at "/".
  QCOMPARE(folder, root);
  QCOMPARE(dialog.lblCurrentFolder->text(), QStringLiteral("Disk drive list:"));
  QVERIFY(dialog.Entries().contains(root));

  // Down again: the drive, then each folder by name.
  QVERIFY(OpenEntry(&dialog, root));
  QVERIFY(!dialog.DriveListMode);
  QCOMPARE(dialog.Folder, root);
  for (qsizetype i = 1; i < walked.size(); ++i) {
    QVERIFY2(OpenEntry(&dialog, QFileInfo(walked[i]).fileName()), qPrintable(walked[i]));
    QCOMPARE(dialog.Folder, walked[i]);
  }
  QCOMPARE(dialog.Folder, start);
  // reject() stores the folder last shown into CurrentFolder.
  dialog.reject();
  QCOMPARE(dialog.CurrentFolder, start);
}

// "/ab" does not exist, so only ".." is listed with the "(not found)" suffix. The first ".."
// reaches "/" as an ordinary folder, and only the second ".." opens the drive list.
void TestLoadFile::shortFolderIsNoDrive() {
  TfrmLoadFile dialog;
  dialog.CurrentFolder = "/ab";
  dialog.show();
  QCOMPARE(dialog.Entries(), QStringList({".."}));
  QCOMPARE(dialog.lblCurrentFolder->text(), QStringLiteral("/ab   (not found)"));
  QVERIFY(OpenEntry(&dialog, ".."));
  QVERIFY(!dialog.DriveListMode);
  QCOMPARE(dialog.Folder, QStringLiteral("/"));
  QVERIFY(OpenEntry(&dialog, ".."));
  QVERIFY(dialog.DriveListMode);
  QVERIFY(dialog.Entries().contains("/"));
}

void TestLoadFile::chooseFile() {
  TfrmLoadFile dialog;
  dialog.CurrentFolder = Tree.path();
  dialog.Extensions = ".gcode";
  dialog.show();
  // A double touch on an entry acts as Load.
  const int dir2 = int(dialog.Entries().indexOf("dir2"));
  QVERIFY(dir2 > 0);
  // The signal is emitted directly, so no real double click is needed. It opens the folder just as
  // Load would.
  emit dialog.lstFileList->doubleClicked(dialog.FileList->index(dir2));
  QCOMPARE(dialog.Folder, QDir(Tree.path()).filePath("dir2"));
  QVERIFY(OpenEntry(&dialog, ".."));
  // Opening a file accepts and hides the dialog. FileName gets the full path, and CurrentFolder
  // gets the folder the file came from.
  QVERIFY(OpenEntry(&dialog, "file10.gcode"));
  QCOMPARE(dialog.result(), int(QDialog::Accepted));
  QVERIFY(!dialog.isVisible());
  QCOMPARE(dialog.FileName, QDir(Tree.path()).filePath("file10.gcode"));
  QCOMPARE(dialog.CurrentFolder, Tree.path());
}

void TestLoadFile::cancelRemembersTheFolder() {
  TfrmLoadFile dialog;
  // The trailing "/" shows that the folder stored on Cancel is the normalised path of A_dir,
  // without a slash.
  dialog.CurrentFolder = Tree.path() + "/";
  dialog.Extensions = ".gcode";
  dialog.FileName = "earlier.gcode";
  dialog.show();
  QVERIFY(OpenEntry(&dialog, "A_dir"));
  dialog.btnCancel->click();
  QCOMPARE(dialog.result(), int(QDialog::Rejected));
  QCOMPARE(dialog.CurrentFolder, QDir(Tree.path()).filePath("A_dir"));
  QCOMPARE(dialog.FileName, QStringLiteral("earlier.gcode"));
  // The next use opens there, nothing selected.
  dialog.show();
  QCOMPARE(dialog.Folder, QDir(Tree.path()).filePath("A_dir"));
  // part.gcode lies in deep, so A_dir lists only its subfolder.
  QCOMPARE(dialog.Entries(), QStringList({"..", "deep"}));
  QVERIFY(dialog.SelectedEntry() == -1);
}

void TestLoadFile::nothingSelectedOrVanished() {
  TfrmLoadFile dialog;
  dialog.CurrentFolder = Tree.path();
  dialog.Extensions = ".gcode;.nc";
  dialog.show();
  // Load with nothing selected keeps the dialog open in the same folder.
  dialog.btnLoad->click();
  QVERIFY(dialog.isVisible());
  QCOMPARE(dialog.Folder, Tree.path());
  Touch(QDir(Tree.path()).filePath("gone.nc"));
  // Hiding and showing again rereads the folder, so gone.nc is listed. It is then deleted on disk
  // before it is opened.
  dialog.hide();
  dialog.show();
  QVERIFY(QFile::remove(QDir(Tree.path()).filePath("gone.nc")));
  // The entry is still found in the list, but opening a vanished file neither accepts the dialog
  // nor fills FileName.
  QVERIFY(OpenEntry(&dialog, "gone.nc"));
  QVERIFY(dialog.isVisible());
  QCOMPARE(dialog.Folder, Tree.path());
  QVERIFY(dialog.FileName.isEmpty());
}

void TestLoadFile::showEndsDriveListMode() {
  TfrmLoadFile dialog;
  dialog.CurrentFolder = "/";
  dialog.show();
  QVERIFY(OpenEntry(&dialog, ".."));
  QVERIFY(dialog.DriveListMode);
  // Rejecting while the drive list shows keeps "/" as CurrentFolder.
  dialog.reject();
  QCOMPARE(dialog.CurrentFolder, QStringLiteral("/"));
  dialog.show();
  // show() always leaves drive list mode and lists CurrentFolder, with ".." first.
  QVERIFY(!dialog.DriveListMode);
  QCOMPARE(dialog.lblCurrentFolder->text(), QStringLiteral("/"));
  QCOMPARE(dialog.Entries().value(0), QStringLiteral(".."));
}

QTEST_MAIN(TestLoadFile)
#include "tst_loadfile.moc"
