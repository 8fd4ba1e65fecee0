#pragma once

#include <QDialog>
#include <QString>
#include <vector>

#include "runrecord.h"

class QLabel;
class QListView;
class QStringListModel;
class TPictureButton;
class TPromptLabel;
class TRunHistory;

// The run history: one touch-sized row per program run, newest first
// (when, the program, how it ended), the selected run's details below, and
// Load to load its program again. Load is refused, with the reason shown,
// when the file is gone or differs from the one that ran; otherwise the
// window ends with OK and FileName.
class TfrmHistory : public QDialog {
 public:
  explicit TfrmHistory(QWidget* parent = nullptr);

  TRunHistory* History = nullptr;  // not owned; set by start-up
  QString FileName;                // the program to load, after OK

  // Reads the runs again (done when the window opens).
  void ShowRuns();
  void SelectRun(int row);
  int SelectedRun() const;
  const std::vector<TRunRecord>& Runs() const { return RunList; }
  void btnLoadClick();
  void btnCloseClick();

  // One row's text and one run's details, as shown.
  static QString RowTitle(const TRunRecord& run);
  static QString EndingText(const TRunRecord& run);
  static QString Details(const TRunRecord& run);

  TPromptLabel* lblCaption;
  QListView* lstRuns;
  QStringListModel* RunRows;
  QLabel* lblDetails;
  QLabel* lblRefusal;  // why Load was refused
  TPictureButton* btnLoad;
  TPictureButton* btnClose;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void ShowDetails();
  std::vector<TRunRecord> RunList;
};
