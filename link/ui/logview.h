#pragma once

#include <QPlainTextEdit>
#include <QTimer>

class TCommLog;

// The terminal's view of the communication log. It follows the log without
// slowing the link down: a new entry only arms a timer, and at most every
// FlushInterval the entries not yet shown are appended in one edit. The view
// keeps as many lines as the log; the newest line stays in view unless the
// operator has scrolled up to read, and then the lines read stay where they
// are while older ones drop off the top. A hidden view catches up when shown.
class TLogView : public QPlainTextEdit {
 public:
  static constexpr int FlushInterval = 50;  // ms: at most 20 repaints a second

  explicit TLogView(QWidget* parent = nullptr);
  ~TLogView() override;

  // Shows log's entries and follows it from now on (its OnAdd and OnClear);
  // null stops following.
  void Follow(TCommLog* log);
  TCommLog* Log() const { return FollowedLog; }
  // Refills the view with every entry of the log.
  void Reload();
  // Appends the entries added since the last flush.
  void Flush();

  // Entries waiting for the next flush.
  qint64 Waiting() const;
  // A flush is due (entries came while the view was visible).
  bool FlushDue() const { return FlushTimer.isActive(); }
  // Number of flushes that changed the view, for tests and the benchmark.
  qint64 Flushes() const { return FlushCount; }
  // The view shows the newest line (the operator has not scrolled up).
  bool AtNewest() const;
  // Number of the block shown at the top of the view.
  int TopLine() const;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void EntryAdded();
  void LogCleared();

  TCommLog* FollowedLog = nullptr;
  qint64 Shown = 0;      // entries of the log (its TotalAdded) in the view
  qint64 ViewLines = 0;  // lines in the view
  qint64 FlushCount = 0;
  QTimer FlushTimer;
};
