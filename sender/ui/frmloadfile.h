#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QListView;
class QStringListModel;
class TPictureButton;
class TPromptLabel;

// The file loader: a touch-sized list of the subfolders and G-code files of
// one folder, with ".." to go up and, above a file system's root, the list
// of mounted file systems ("drives"). Ends with OK and FileName, the chosen
// file's full path, or with Cancel. Whichever way it ends, the folder last
// browsed becomes CurrentFolder, where the next use starts.
class TfrmLoadFile : public QDialog {
 public:
  explicit TfrmLoadFile(QWidget* parent = nullptr);

  QString CurrentFolder;  // folder shown when the dialog opens; updated at close
  QString Extensions;     // filter: a file is listed when its extension occurs here
  QString Folder;         // the folder being browsed
  bool DriveListMode = false;
  QString FileName;  // the chosen file, after OK

  // Opens the selected entry: a drive or folder is listed, a file ends the
  // dialog with OK. Nothing without a selection.
  void btnLoadClick();
  void btnCancelClick();

  // The entries listed now, and the one selected (-1 for none).
  QStringList Entries() const;
  int SelectedEntry() const;
  void SelectEntry(int row);

  void done(int result) override;

  TPromptLabel* lblCaption;
  QLabel* lblCurrentFolder;
  QListView* lstFileList;  // shows FileList: no item objects, so a big folder lists fast
  QStringListModel* FileList;
  TPictureButton* btnLoad;
  TPictureButton* btnCancel;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void FormShow();
  void ShowFolder(const QString& folder);
  void ShowDriveList();
  void ShowEntries(const QStringList& entries);
};
