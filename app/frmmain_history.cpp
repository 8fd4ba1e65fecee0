// The main screen's part in the run history: the history file beside
// velmora.ini, each run the sender records kept in it, and the history
// window opened from its button.
#include <QDir>
#include <QFileInfo>

#include "frmhistory.h"
#include "frmmain.h"
#include "gcodesender.h"
#include "picturebutton.h"
#include "runhistory.h"

QString TfrmMain::HistoryFileName() const {
  return QFileInfo(ConfigFileName).absoluteDir().filePath(QStringLiteral("velmora-history.db"));
}

void TfrmMain::StartHistory() {
  History = std::make_unique<TRunHistory>(HistoryFileName());
  // A history that cannot be written never stops a run: the operator is
  // told once, in the messages and the log.
  History->OnProblem = [this](const QString& problem) {
    GCodeSender->Log.Add(problem);
    GCodeSender->Messages.Add(problem);
  };
  GCodeSender->OnRunRecord = [this](const TRunRecord& record) { History->Keep(record); };
  // The driver loaded and the table made now rather than as a run ends.
  History->OpenAhead();
}

void TfrmMain::btnHistoryClick() {
  if (!frmHistory || !History) return;
  frmHistory->History = History.get();
  if (frmHistory->exec() == QDialog::Accepted) LoadGCodeFile(frmHistory->FileName);
}
