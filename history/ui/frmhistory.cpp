/*
 * A fixed-size dialog that lists recorded runs newest first, shows the details of the selected one
 * and offers a button that reloads its program. showEvent rebuilds RunList from History each time
 * the dialog opens. The list rows are built in the same order, so a row number indexes RunList
 * directly. Choosing a run refreshes the details. Load checks the file with ReloadRefusal and then
 * either shows the reason or stores FileName and accepts.
 */
#include "frmhistory.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QListView>
#include <QStringListModel>

#include "labeldrag.h"
#include "picturebutton.h"
#include "programcheck.h"
#include "programscreenparts.h"
#include "promptlabel.h"
#include "runhistory.h"
#include "tahomafont.h"

namespace {

constexpr int Width = 987;
// 8 pixels of border on each side leave 971 pixels for the list and the labels.
constexpr int ListWidth = Width - 16;

QString Duration(qint64 ms) {
  // Rounds to the nearest second: 3725499 ms gives 3725 s, shown as 1:02:05. Hours are neither
  // padded nor wrapped into days.
  const qint64 seconds = (ms + 500) / 1000;
  return QStringLiteral("%1:%2:%3")
      .arg(seconds / 3600)
      .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
      .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace

TfrmHistory::TfrmHistory(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmHistory"));
  setWindowTitle(QStringLiteral("Run History"));
  setFixedSize(Width, 762);

  lblCaption = new TPromptLabel(QStringLiteral("lblCaption"), 43, QRect(8, 4, ListWidth, 56), this);
  TLabelDrag::Enable(lblCaption);

  RunRows = new QStringListModel(this);
  lstRuns = new QListView(this);
  lstRuns->setObjectName(QStringLiteral("lstRuns"));
  lstRuns->setModel(RunRows);
  lstRuns->setGeometry(8, 64, ListWidth, 472);
  lstRuns->setFont(TahomaFont(26, false));
  lstRuns->setUniformItemSizes(true);
  lstRuns->setTextElideMode(Qt::ElideMiddle);
  lstRuns->setFocusPolicy(Qt::NoFocus);
  lstRuns->setSelectionMode(QAbstractItemView::SingleSelection);
  lstRuns->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lstRuns->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  lstRuns->setStyleSheet(
      QStringLiteral("QListView::item { height: 80px; }"
                     " QListView::item:selected { background: palette(highlight);"
                     " color: palette(highlighted-text); }"
                     " QScrollBar:vertical { width: 40px; }"));
  // Each change of the current row redraws the details and clears any refusal shown for the
  // previous run.
  QObject::connect(lstRuns->selectionModel(), &QItemSelectionModel::currentChanged, this,
                   [this] { ShowDetails(); });

  lblDetails = new QLabel(this);
  lblDetails->setObjectName(QStringLiteral("lblDetails"));
  lblDetails->setTextFormat(Qt::PlainText);
  lblDetails->setFont(TahomaFont(20, false));
  lblDetails->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  lblDetails->setWordWrap(true);
  // The labels stop 32 pixels short of the two buttons; with Load at Width - 8 - 2 *
  // SmallButtonSide - 16, this leaves 16 pixels between label and button.
  lblDetails->setGeometry(8, 544, ListWidth - 2 * SmallButtonSide - 32, 160);

  lblRefusal = new QLabel(this);
  lblRefusal->setObjectName(QStringLiteral("lblRefusal"));
  lblRefusal->setTextFormat(Qt::PlainText);
  lblRefusal->setFont(TahomaFont(20, true));
  lblRefusal->setWordWrap(true);
  lblRefusal->setStyleSheet(QStringLiteral("color: #c8281e;"));
  lblRefusal->setGeometry(8, 704, ListWidth - 2 * SmallButtonSide - 32, 54);

  btnLoad =
      MakeProgramButton(this, QStringLiteral("btnLoad"), Picture64Open, [this] { btnLoadClick(); });
  btnLoad->move(Width - 8 - 2 * SmallButtonSide - 16, 656);
  btnClose = MakeProgramButton(this, QStringLiteral("btnClose"), Picture64Exit,
                               [this] { btnCloseClick(); });
  btnClose->move(Width - 8 - SmallButtonSide, 656);
}

void TfrmHistory::showEvent(QShowEvent* event) {
  lblCaption->SetPrompt(windowTitle());
  // The list is read again on every show, so runs recorded while the dialog was hidden appear.
  ShowRuns();
  QDialog::showEvent(event);
}

void TfrmHistory::ShowRuns() {
  // Without a history object the list is simply empty.
  RunList = History ? History->Runs() : std::vector<TRunRecord>();
  QStringList rows;
  rows.reserve(qsizetype(RunList.size()));
  // The program's name is kept whole; a long folder gives way in its middle.
  const QFontMetrics metrics(lstRuns->font());
  // 60 pixels are kept back from the list's width, which includes the 40-pixel scroll bar set
  // above, leaving 911 pixels for the name.
  const int room = ListWidth - 60;
  for (const TRunRecord& run : RunList)
    rows << RowTitle(run) + u'\n' + metrics.elidedText(run.FileName, Qt::ElideMiddle, room);
  RunRows->setStringList(rows);
  lstRuns->scrollToTop();
  lblRefusal->clear();
  // Selecting the first row fires currentChanged; the explicit ShowDetails below also covers an
  // empty list, where clearing the selection fires nothing.
  SelectRun(RunList.empty() ? -1 : 0);
  ShowDetails();
}

int TfrmHistory::SelectedRun() const {
  const QModelIndexList selected = lstRuns->selectionModel()->selectedIndexes();
  // The selection decides, not the current index, so after clearSelection this gives -1 even while
  // a current index remains.
  return selected.isEmpty() ? -1 : selected.first().row();
}

void TfrmHistory::SelectRun(int row) {
  if (row < 0 || row >= RunRows->rowCount()) {
    lstRuns->clearSelection();
    return;
  }
  const QModelIndex index = RunRows->index(row);
  lstRuns->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
  lstRuns->scrollTo(index);
}

QString TfrmHistory::EndingText(const TRunRecord& run) {
  switch (run.Ending) {
    case TRunRecord::TEnding::Running:
      // A stored ending of Running means no later state of the run was recorded; an unknown stored
      // name also reads back as Running.
      return QStringLiteral("INTERRUPTED (THE PANEL ENDED DURING THE RUN)");
    case TRunRecord::TEnding::Finished:
      return QStringLiteral("FINISHED");
    case TRunRecord::TEnding::Stopped:
      return run.LastLine.isEmpty() ? QStringLiteral("STOPPED")
                                    : QStringLiteral("STOPPED AT LINE %1").arg(run.LastLine);
    case TRunRecord::TEnding::Failed:
      return QStringLiteral("ERROR OR ALARM");
    case TRunRecord::TEnding::ConnectionLost:
      return QStringLiteral("CONNECTION LOST");
  }
  return QString();
}

QString TfrmHistory::RowTitle(const TRunRecord& run) {
  return QStringLiteral("%1   %2   %3")
      .arg(run.Start.toString(QStringLiteral("yyyy-MM-dd hh:mm")), Duration(run.ActualMs),
           EndingText(run));
}

QString TfrmHistory::Details(const TRunRecord& run) {
  QStringList lines;
  lines << QStringLiteral("Program: %1 (%2 bytes)")
               .arg(QFileInfo(run.FileName).fileName())
               .arg(run.FileSize);
  lines << QStringLiteral("Lines %1 to %2;  started %3, ended %4")
               .arg(run.FirstLine.isEmpty() ? QStringLiteral("-") : run.FirstLine,
                    run.LastLine.isEmpty() ? QStringLiteral("-") : run.LastLine,
                    run.Start.toString(QStringLiteral("hh:mm:ss")),
                    run.End.isNull() ? QStringLiteral("-")
                                     : run.End.toString(QStringLiteral("hh:mm:ss")));
  lines << QStringLiteral("Time %1, estimate %2")
               .arg(Duration(run.ActualMs),
                    run.EstimateMs ? Duration(*run.EstimateMs) : QStringLiteral("none"));
  // Example: feed 80 and 120, rapid 50 and spindle 100 and 100 show "feed 80-120 %, rapid down to
  // 50 %, spindle 100-100 %".
  if (run.FeedMax > 0)
    lines << QStringLiteral("Overrides: feed %1-%2 %, rapid down to %3 %, spindle %4-%5 %")
                 .arg(run.FeedMin)
                 .arg(run.FeedMax)
                 .arg(run.RapidMin)
                 .arg(run.SpindleMin)
                 .arg(run.SpindleMax);
  if (!run.ToolChanges.isEmpty())
    lines << QStringLiteral("Tool changes: %1").arg(run.ToolChanges.join(QStringLiteral(", ")));
  if (!run.EndText.isEmpty()) lines << run.EndText;
  return lines.join(u'\n');
}

void TfrmHistory::ShowDetails() {
  const int row = SelectedRun();
  lblRefusal->clear();
  // A row from SelectedRun lies within RunList, because the model holds one row per record of
  // RunList.
  lblDetails->setText(row < 0 ? QStringLiteral("No run recorded yet.") : Details(RunList[row]));
}

void TfrmHistory::btnLoadClick() {
  const int row = SelectedRun();
  if (row < 0) return;
  // The refusal shows under the details and the dialog stays open; it is cleared when another run
  // is chosen or the list is rebuilt.
  const QString refusal = ReloadRefusal(RunList[size_t(row)]);
  if (!refusal.isEmpty()) {
    lblRefusal->setText(refusal);
    return;
  }
  // FileName holds the program to load once the dialog is accepted.
  FileName = RunList[size_t(row)].FileName;
  accept();
}

void TfrmHistory::btnCloseClick() {
  // Close rejects and leaves FileName unchanged.
  reject();
}
