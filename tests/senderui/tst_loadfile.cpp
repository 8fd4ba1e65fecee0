// The file loader: ListFolder on a temporary tree, the ".." walk up to the
// drive list and back down, choosing a file, Cancel remembering the folder,
// and folders that are missing or cannot be read.
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QtTest>

#include "folderlist.h"
#include "frmloadfile.h"
#include "picturebutton.h"
#include "tahomafont.h"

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
  // One tree serves all slots. It is built once in initTestCase and removed with the test object;
  // the one test that adds a file removes it again.
  QTemporaryDir Tree;
};

namespace {

// Opening for writing creates an empty file; on failure QVERIFY returns from Touch and the test
// fails.
void Touch(const QString& path) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
}

QStringList Entries(const QListWidget& list) {
  QStringList entries;
  for (int row = 0; row < list.count(); ++row) entries << list.item(row)->text();
  return entries;
}

// Selects the entry with this text and touches Load.
bool Open(TfrmLoadFile& dialog, const QString& entry) {
  const QList<QListWidgetItem*> found = dialog.lstFileList->findItems(entry, Qt::MatchExactly);
  // Returns false, without touching Load, when no entry has exactly this text.
  if (found.isEmpty()) return false;
  dialog.lstFileList->setCurrentItem(found.first());
  dialog.btnLoadClick();
  return true;
}

// While it lives the process acts as an ordinary user, for whom folder
// permissions count (root reads every folder).
struct TOrdinaryUser {
  // Switches only when running as root and the switch to another user id succeeds; otherwise
  // nothing changes. The destructor restores root only if it switched, and it stops the whole run
  // if that fails, since later tests would lose root's rights.
  const bool Switched = geteuid() == 0 && seteuid(65534) == 0;
  ~TOrdinaryUser() {
    if (Switched && seteuid(0) != 0) qFatal("cannot return to root");
  }
};

}  // namespace

// Builds names that test ordering: dir2 before dir10, file2 before file10, and A_dir before b_dir
// regardless of case. It also adds hidden entries, files with and without extensions, and a folder
// deep enough to walk.
void TestLoadFile::initTestCase() {
  RegisterTahomaFonts();
  QVERIFY(Tree.isValid());
  QDir tree(Tree.path());
  for (const char* folder :
       {"b_dir", "A_dir", ".hidden_dir", "dir10", "dir2", "A_dir/deep", "only_files", "locked"})
    QVERIFY(tree.mkpath(folder));
  for (const char* file :
       {"a.gcode", "b.GCODE", "c.nc", "x.g", "noext", "file10.gcode", "file2.gcode",
        ".hidden.gcode", "Z.gcode", "trail.", "A_dir/deep/part.gcode", "only_files/one.gcode",
        "only_files/two.nc", "locked/secret.gcode"})
    Touch(tree.filePath(file));
  // Readable for the ordinary user of unreadableFolder, except "locked".
  QFile::setPermissions(Tree.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                         QFile::ReadOther | QFile::ExeOther);
  // No rights at all on locked, so an ordinary user cannot list it, while root still can.
  QFile::setPermissions(tree.filePath("locked"), {});
}

void TestLoadFile::listFolder_data() {
  QTest::addColumn<QString>("folder");
  QTest::addColumn<QString>("extensions");
  QTest::addColumn<bool>("readable");
  QTest::addColumn<QStringList>("entries");
  // The expected folders: ".." first, then natural order ignoring case. locked is listed even
  // though it cannot be read, and .hidden_dir is left out.
  const QStringList folders{"..", "A_dir", "b_dir", "dir2", "dir10", "locked", "only_files"};
  // Folders first, hidden ones left out; files in natural order without
  // regard to case, hidden ones listed; ".g" occurs in ".gcode".
  QTest::newRow(".gcode") << ""
                          << ".gcode" << true
                          << folders + QStringList{".hidden.gcode", "a.gcode", "file2.gcode",
                                                   "file10.gcode",  "x.g",     "Z.gcode"};
  QTest::newRow(".gcode;.nc") << ""
                              << ".gcode;.nc" << true
                              << folders + QStringList{".hidden.gcode", "a.gcode",      "c.nc",
                                                       "file2.gcode",   "file10.gcode", "x.g",
                                                       "Z.gcode"};
  // Matching is case-sensitive: .GCODE lists only b.GCODE, and .gcode leaves it out.
  QTest::newRow("exact case") << ""
                              << ".GCODE" << true << folders + QStringList{"b.GCODE"};
  QTest::newRow("no filter") << ""
                             << "" << true << folders;
  QTest::newRow("files without subfolders")
      << "only_files"
      << ".gcode;.nc" << true << QStringList{"..", "one.gcode", "two.nc"};
  // A missing folder or a plain file returns false and still offers "..", so the user can go up.
  QTest::newRow("missing") << "no_such_folder"
                           << ".gcode" << false << QStringList{".."};
  QTest::newRow("a file") << "a.gcode"
                          << ".gcode" << false << QStringList{".."};
}

void TestLoadFile::listFolder() {
  QFETCH(QString, folder);
  QFETCH(QString, extensions);
  QFETCH(bool, readable);
  QFETCH(QStringList, entries);
  // The list starts non-empty, so the comparison also shows that ListFolder replaces what was
  // there.
  QStringList items{"left over"};
  QCOMPARE(ListFolder(QDir(Tree.path()).filePath(folder), extensions, items), readable);
  QCOMPARE(items, entries);
}

// The dialog is shown while acting as the ordinary user, so its listing fails and the label says
// so. Once the scope ends the process is root again and the tree above is listed normally. Without
// root, locked stays unreadable anyway, because its owner has no rights either.
void TestLoadFile::unreadableFolder() {
  const QString locked = QDir(Tree.path()).filePath("locked");
  TfrmLoadFile dialog;
  dialog.CurrentFolder = locked;
  dialog.Extensions = ".gcode";
  {
    TOrdinaryUser user;
    QStringList items;
    QVERIFY(!ListFolder(locked, ".gcode", items));
    QCOMPARE(items, QStringList({".."}));
    dialog.show();
  }
  QCOMPARE(Entries(*dialog.lstFileList), QStringList({".."}));
  QCOMPARE(dialog.lblCurrentFolder->text(), locked + "   (cannot be read)");
  // Going up from there works as usual.
  QVERIFY(Open(dialog, ".."));
  QCOMPARE(dialog.Folder, Tree.path());
  QVERIFY(Entries(*dialog.lstFileList).contains("locked"));
}

// Starting two levels inside the tree, each ".." must land on the parent with ".." current again,
// up to the root of the file system holding the tree, where ".." opens the drive list instead.
// walked records the folders from that root down to the start, so the way back can open them by
// name.
void TestLoadFile::walkUpToTheDrivesAndBack() {
  const QString start = QDir(Tree.path()).filePath("A_dir/deep");
  TfrmLoadFile dialog;
  dialog.CurrentFolder = start;
  dialog.Extensions = ".gcode";
  dialog.show();
  QCOMPARE(dialog.lblCurrentFolder->text(), start);
  QCOMPARE(Entries(*dialog.lstFileList), QStringList({"..", "part.gcode"}));
  QVERIFY(dialog.lstFileList->selectedItems().isEmpty());

  // Up, one parent at a time, until the root of the tree's file system: a
  // mounted file system's root leads to the drive list.
  QString folder = start;
  QStringList walked{start};
  while (!dialog.DriveListMode) {
    const QString parent = QFileInfo(folder).path();
    QVERIFY(Open(dialog, ".."));
    // At the root the drive list replaces the folder, so the parent check is skipped on this step.
    if (dialog.DriveListMode) break;
    QCOMPARE(dialog.Folder, parent);
    QCOMPARE(dialog.lblCurrentFolder->text(), parent);
    QCOMPARE(dialog.lstFileList->currentRow(), 0);  // ".." again, ready for the next touch
    QCOMPARE(dialog.lstFileList->item(0)->text(), QStringLiteral(".."));
    folder = parent;
    walked.prepend(folder);
  }
  // The list opened where a file system starts.
  const QString root = QStorageInfo(start).rootPath();
  QCOMPARE(folder, root);
  QCOMPARE(dialog.lblCurrentFolder->text(), QStringLiteral("Disk drive list:"));
  QVERIFY(Entries(*dialog.lstFileList).contains(root));

  // Down again: the drive, then each folder by name.
  QVERIFY(Open(dialog, root));
  QVERIFY(!dialog.DriveListMode);
  QCOMPARE(dialog.Folder, root);
  for (qsizetype i = 1; i < walked.size(); ++i) {
    QVERIFY2(Open(dialog, QFileInfo(walked[i]).fileName()), qPrintable(walked[i]));
    QCOMPARE(dialog.Folder, walked[i]);
  }
  QCOMPARE(dialog.Folder, start);
  // Cancelling from where the walk ended keeps that folder as the next starting point.
  dialog.reject();
  QCOMPARE(dialog.CurrentFolder, start);
}

// /ab does not exist and is listed as not found. Its ".." goes to /, and only the ".." of / opens
// the drive list.
void TestLoadFile::shortFolderIsNoDrive() {
  TfrmLoadFile dialog;
  dialog.CurrentFolder = "/ab";
  dialog.show();
  QCOMPARE(Entries(*dialog.lstFileList), QStringList({".."}));
  QCOMPARE(dialog.lblCurrentFolder->text(), QStringLiteral("/ab   (not found)"));
  QVERIFY(Open(dialog, ".."));
  QVERIFY(!dialog.DriveListMode);
  QCOMPARE(dialog.Folder, QStringLiteral("/"));
  QVERIFY(Open(dialog, ".."));
  QVERIFY(dialog.DriveListMode);
  QVERIFY(Entries(*dialog.lstFileList).contains("/"));
}

// Opening a file accepts and hides the dialog, with the full path in FileName and its folder in
// CurrentFolder.
void TestLoadFile::chooseFile() {
  TfrmLoadFile dialog;
  dialog.CurrentFolder = Tree.path();
  dialog.Extensions = ".gcode";
  dialog.show();
  // A double touch on an entry acts as Load.
  const QList<QListWidgetItem*> found = dialog.lstFileList->findItems("dir2", Qt::MatchExactly);
  QVERIFY(!found.isEmpty());
  dialog.lstFileList->setCurrentItem(found.first());
  emit dialog.lstFileList->itemDoubleClicked(found.first());
  QCOMPARE(dialog.Folder, QDir(Tree.path()).filePath("dir2"));
  QVERIFY(Open(dialog, ".."));
  QVERIFY(Open(dialog, "file10.gcode"));
  QCOMPARE(dialog.result(), int(QDialog::Accepted));
  QVERIFY(!dialog.isVisible());
  QCOMPARE(dialog.FileName, QDir(Tree.path()).filePath("file10.gcode"));
  QCOMPARE(dialog.CurrentFolder, Tree.path());
}

// CurrentFolder is given with a trailing slash; after Cancel it holds the opened A_dir without
// one, while FileName keeps its earlier value.
void TestLoadFile::cancelRemembersTheFolder() {
  TfrmLoadFile dialog;
  dialog.CurrentFolder = Tree.path() + "/";
  dialog.Extensions = ".gcode";
  dialog.FileName = "earlier.gcode";
  dialog.show();
  QVERIFY(Open(dialog, "A_dir"));
  dialog.btnCancel->click();
  QCOMPARE(dialog.result(), int(QDialog::Rejected));
  QCOMPARE(dialog.CurrentFolder, QDir(Tree.path()).filePath("A_dir"));
  QCOMPARE(dialog.FileName, QStringLiteral("earlier.gcode"));
  // The next use opens there, nothing selected.
  dialog.show();
  QCOMPARE(dialog.Folder, QDir(Tree.path()).filePath("A_dir"));
  QCOMPARE(Entries(*dialog.lstFileList), QStringList({"..", "deep"}));
  QVERIFY(dialog.lstFileList->selectedItems().isEmpty());
}

// Load with nothing selected keeps the dialog open in the same folder. A file deleted after the
// list was drawn is still listed but fails to load, leaving the dialog open and FileName empty.
void TestLoadFile::nothingSelectedOrVanished() {
  TfrmLoadFile dialog;
  dialog.CurrentFolder = Tree.path();
  dialog.Extensions = ".gcode;.nc";
  dialog.show();
  dialog.btnLoad->click();
  QVERIFY(dialog.isVisible());
  QCOMPARE(dialog.Folder, Tree.path());
  Touch(QDir(Tree.path()).filePath("gone.nc"));
  // Hiding and showing again re-reads the folder, so gone.nc appears in the list.
  dialog.hide();
  dialog.show();
  QVERIFY(QFile::remove(QDir(Tree.path()).filePath("gone.nc")));
  QVERIFY(Open(dialog, "gone.nc"));
  QVERIFY(dialog.isVisible());
  QCOMPARE(dialog.Folder, Tree.path());
  QVERIFY(dialog.FileName.isEmpty());
}

// Showing the dialog again leaves drive-list mode and lists CurrentFolder, here / with ".." first.
void TestLoadFile::showEndsDriveListMode() {
  TfrmLoadFile dialog;
  dialog.CurrentFolder = "/";
  dialog.show();
  QVERIFY(Open(dialog, ".."));
  QVERIFY(dialog.DriveListMode);
  dialog.reject();
  QCOMPARE(dialog.CurrentFolder, QStringLiteral("/"));
  dialog.show();
  QVERIFY(!dialog.DriveListMode);
  QCOMPARE(dialog.lblCurrentFolder->text(), QStringLiteral("/"));
  QCOMPARE(dialog.lstFileList->item(0)->text(), QStringLiteral(".."));
}

QTEST_MAIN(TestLoadFile)
#include "tst_loadfile.moc"
