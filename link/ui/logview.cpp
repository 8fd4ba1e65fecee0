/*
 * Keeps a plain text view in step with a communication log by counting entries. Shown holds the
 * log's TotalAdded at the last fill, so Waiting is the number of entries not yet in the view.
 * Follow hooks the log's add and clear callbacks; each add only starts the single-shot timer.
 * Flush later appends the waiting entries with one insert, or reloads everything when more are
 * waiting than the log holds. Reload and LogCleared reset the counters.
 */
#include "logview.h"

#include <QScrollBar>
#include <QTextBlock>

#include "commlog.h"

TLogView::TLogView(QWidget* parent) : QPlainTextEdit(parent) {
  setReadOnly(true);
  setUndoRedoEnabled(false);
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  // A default line limit, used until a log is followed and its own capacity replaces it.
  setMaximumBlockCount(int(TCommLog::DefaultCapacity));
  FlushTimer.setSingleShot(true);
  FlushTimer.setInterval(FlushInterval);
  QObject::connect(&FlushTimer, &QTimer::timeout, this, [this] { Flush(); });
}

TLogView::~TLogView() {
  // Unhooks the log's callbacks, so the log does not call into a destroyed view.
  Follow(nullptr);
}

void TLogView::Follow(TCommLog* log) {
  // The old log loses its callbacks before the new one is taken. Setting OnAdd and OnClear
  // replaces any earlier ones, so each log feeds one view.
  if (FollowedLog) {
    FollowedLog->OnAdd = nullptr;
    FollowedLog->OnClear = nullptr;
  }
  FollowedLog = log;
  if (log) {
    setMaximumBlockCount(int(log->Capacity()));
    log->OnAdd = [this](const QString&) { EntryAdded(); };
    log->OnClear = [this] { LogCleared(); };
  }
  Reload();
}

// Called for every entry the sender logs, at full streaming speed: no more
// than arming the timer.
void TLogView::EntryAdded() {
  // A hidden view does not arm the timer; its showEvent flush catches up instead.
  if (!FlushTimer.isActive() && isVisible()) FlushTimer.start();
}

void TLogView::LogCleared() {
  FlushTimer.stop();
  clear();
  Shown = 0;
  ViewLines = 0;
}

qint64 TLogView::Waiting() const {
  return FollowedLog ? FollowedLog->TotalAdded() - Shown : 0;
}

bool TLogView::AtNewest() const {
  const QScrollBar* bar = verticalScrollBar();
  return bar->value() >= bar->maximum();
}

int TLogView::TopLine() const {
  return firstVisibleBlock().blockNumber();
}

void TLogView::Reload() {
  FlushTimer.stop();
  if (!FollowedLog || FollowedLog->Count() == 0) {
    LogCleared();
    return;
  }
  setPlainText(FollowedLog->Lines().join(u'\n'));
  Shown = FollowedLog->TotalAdded();
  ViewLines = FollowedLog->Count();
  ++FlushCount;
  QScrollBar* bar = verticalScrollBar();
  bar->setValue(bar->maximum());
}

void TLogView::Flush() {
  FlushTimer.stop();
  const qint64 fresh = Waiting();
  if (fresh <= 0) return;
  // More new entries than the view keeps: what it shows is gone from the log.
  if (fresh >= FollowedLog->Count()) {
    Reload();
    return;
  }
  QScrollBar* bar = verticalScrollBar();
  const bool following = AtNewest();
  // The scroll position is taken before inserting, so that lines being read can be kept in place.
  const int top = bar->value();

  const qsizetype count = FollowedLog->Count();
  QString text;
  for (qsizetype i = count - fresh; i < count; ++i) {
    // Each line gets a newline in front of it, except the first line put into an empty view: 3
    // lines into an empty view give "a\nb\nc".
    if (ViewLines > 0 || i > count - fresh) text += u'\n';
    text += FollowedLog->At(i);
  }
  QTextCursor end(document());
  end.movePosition(QTextCursor::End);
  end.insertText(text);

  // The view dropped its oldest lines beyond its maximum.
  const qint64 dropped = std::max<qint64>(0, ViewLines + fresh - blockCount());
  ViewLines = blockCount();
  Shown = FollowedLog->TotalAdded();
  ++FlushCount;
  bar->setValue(following ? bar->maximum() : std::max<int>(0, top - int(dropped)));
}

void TLogView::showEvent(QShowEvent* event) {
  QPlainTextEdit::showEvent(event);
  // Appends whatever arrived while the view was hidden.
  Flush();
}
