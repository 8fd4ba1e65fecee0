/*
 * A file chooser made for touch: ShowFolder lists a folder through ListFolder into a string model,
 * ShowDriveList puts the mounted drives into the same list, and DriveListMode tells btnLoadClick
 * which of the two the entries belong to. Loading an entry moves to another folder or to the drive
 * list, or, for a file, sets FileName and accepts the dialog. done keeps the last folder in
 * CurrentFolder, so the next show opens there.
 */
#include "frmloadfile.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QListView>
#include <QStringListModel>

#include "folderlist.h"
#include "labeldrag.h"
#include "picturebutton.h"
#include "programscreenparts.h"
#include "promptlabel.h"
#include "tahomafont.h"

TfrmLoadFile::TfrmLoadFile(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmLoadFile"));
  setWindowTitle(QStringLiteral("Load File"));
  setFixedSize(987, 762);

  lblCaption = new TPromptLabel(QStringLiteral("lblCaption"), 43, QRect(8, 4, 971, 56), this);
  TLabelDrag::Enable(lblCaption);

  lblCurrentFolder = new QLabel(this);
  lblCurrentFolder->setObjectName(QStringLiteral("lblCurrentFolder"));
  lblCurrentFolder->setTextFormat(Qt::PlainText);
  lblCurrentFolder->setFont(TahomaFont(21, false));
  lblCurrentFolder->setGeometry(8, 64, 971, 28);

  // Black on white in every skin, so the names read at a glance.
  FileList = new QStringListModel(this);
  lstFileList = new QListView(this);
  lstFileList->setObjectName(QStringLiteral("lstFileList"));
  lstFileList->setModel(FileList);
  lstFileList->setGeometry(8, 96, 971, 552);
  lstFileList->setFont(TahomaFont(53, false));
  lstFileList->setUniformItemSizes(true);
  // Touch only: no item becomes current by itself when the list gets the focus.
  lstFileList->setFocusPolicy(Qt::NoFocus);
  lstFileList->setSelectionMode(QAbstractItemView::SingleSelection);
  lstFileList->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lstFileList->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  lstFileList->setStyleSheet(
      QStringLiteral("QListView::item { height: 72px; }"
                     " QListView::item:selected { background: palette(highlight);"
                     " color: palette(highlighted-text); }"
                     " QScrollBar:vertical { width: 40px; }"));
  // A double tap loads at once; the row is selected first because btnLoadClick reads the
  // selection.
  QObject::connect(lstFileList, &QListView::doubleClicked, this, [this](const QModelIndex& index) {
    SelectEntry(index.row());
    btnLoadClick();
  });

  btnLoad =
      MakeProgramButton(this, QStringLiteral("btnLoad"), Picture64Open, [this] { btnLoadClick(); });
  // Cancel sits 8 px from the right edge, and Load one button width plus 16 px further left.
  btnLoad->move(987 - 8 - 2 * SmallButtonSide - 16, 656);
  btnCancel = MakeProgramButton(this, QStringLiteral("btnCancel"), Picture64Exit,
                                [this] { btnCancelClick(); });
  btnCancel->move(987 - 8 - SmallButtonSide, 656);
}

void TfrmLoadFile::showEvent(QShowEvent* event) {
  FormShow();
  QDialog::showEvent(event);
}

void TfrmLoadFile::FormShow() {
  lblCaption->SetPrompt(windowTitle());
  // The list shows a folder now, so Load must treat its entries as names
  // in that folder, whatever mode the last use ended in.
  DriveListMode = false;
  ShowFolder(CurrentFolder);
}

void TfrmLoadFile::ShowFolder(const QString& folder) {
  // Folder keeps the cleaned path even when the folder cannot be read, so ".." still leads up from
  // it.
  Folder = CleanFolder(folder);
  QStringList items;
  const bool readable = ListFolder(Folder, Extensions, items);
  ShowEntries(items);
  // ListFolder gives ".." even for an unreadable folder, so there is still a way out; the label
  // says why the list is otherwise empty.
  if (readable)
    lblCurrentFolder->setText(Folder);
  else if (!QFileInfo::exists(Folder))
    lblCurrentFolder->setText(Folder + QStringLiteral("   (not found)"));
  else
    lblCurrentFolder->setText(Folder + QStringLiteral("   (cannot be read)"));
}

void TfrmLoadFile::ShowDriveList() {
  DriveListMode = true;
  ShowEntries(DriveList());
  lblCurrentFolder->setText(QStringLiteral("Disk drive list:"));
}

void TfrmLoadFile::ShowEntries(const QStringList& entries) {
  FileList->setStringList(entries);
  lstFileList->scrollToTop();
}

QStringList TfrmLoadFile::Entries() const {
  return FileList->stringList();
}

int TfrmLoadFile::SelectedEntry() const {
  const QModelIndexList selected = lstFileList->selectionModel()->selectedIndexes();
  return selected.isEmpty() ? -1 : selected.first().row();
}

void TfrmLoadFile::SelectEntry(int row) {
  // An index outside the list clears the selection.
  if (row < 0 || row >= FileList->rowCount()) {
    lstFileList->clearSelection();
    return;
  }
  const QModelIndex index = FileList->index(row);
  lstFileList->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
  lstFileList->scrollTo(index);
}

void TfrmLoadFile::btnLoadClick() {
  const int row = SelectedEntry();
  // With nothing selected Load does nothing.
  if (row < 0) return;
  const QString entry = FileList->stringList().at(row);
  // In drive-list mode an entry is a mount path, not a name inside Folder.
  if (DriveListMode) {
    DriveListMode = false;
    ShowFolder(entry);
    SelectEntry(0);
    return;
  }
  if (entry == QLatin1String("..")) {
    // At the file tree's root or a drive's mount point, ".." opens the drive list instead of a
    // parent folder.
    if (IsDriveRoot(Folder, DriveList())) {
      ShowDriveList();
      return;
    }
    // Folder is clean and has no trailing separator, so path() is its parent: "/media/usb/jobs"
    // gives "/media/usb". Selecting row 0 puts the selection on "..", so repeated Loads keep
    // climbing.
    ShowFolder(QFileInfo(Folder).path());
    SelectEntry(0);
    return;
  }
  // A name that is neither folder nor file, such as one removed since the listing, leaves the
  // dialog as it is.
  const QFileInfo chosen(QDir(Folder).filePath(entry));
  if (chosen.isDir()) {
    ShowFolder(chosen.filePath());
    SelectEntry(0);
  } else if (chosen.isFile()) {
    FileName = chosen.absoluteFilePath();
    accept();
  }
}

void TfrmLoadFile::btnCancelClick() {
  reject();
}

void TfrmLoadFile::done(int result) {
  // Folder is empty only before the first show; the check keeps that from wiping the remembered
  // folder.
  if (!Folder.isEmpty()) CurrentFolder = Folder;
  QDialog::done(result);
}
