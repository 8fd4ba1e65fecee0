#pragma once

#include <QtGlobal>
#include <deque>

// Tells which status reports were made after a given moment. The firmware
// answers each status request with one report, several requests that come
// together with one; a report made before a request it could not yet have
// seen may still be on its way when that request goes out. So a report
// counts as made after a moment only once every request outstanding at that
// moment could have been answered, and one more report has come. A request
// given up as merged or lost after the moment is not waited for either: a
// report counts once it answers a request written after the moment.
class TStatusRequests {
 public:
  // A request older than this without a report was merged with another or
  // lost: it is no longer waited for.
  static constexpr qint64 AnswerWithinMs = 1000;

  struct TMark {
    quint64 Reports = 0;      // reports taken in before the mark
    quint64 LastRequest = 0;  // the newest request written before it
  };

  void RequestWritten(qint64 now);
  void ReportReceived(qint64 now);
  // Everything outstanding is gone (the controller was reset or the line lost).
  void Forget();
  // Input waits unread (a handler runs a nested event loop): the reports of
  // every request may be among it, however old, so none goes stale; once
  // reading goes on, each has its full time again.
  void InputHeld() { Held = true; }
  void InputReadAgain(qint64 now);
  // The moment now; a request must still be written after it.
  TMark Mark(qint64 now);
  // A report made after the mark has come (the newest report is one).
  bool ReportAfter(const TMark& mark) const {
    return Reports > mark.Reports && Answered > mark.LastRequest;
  }
  quint64 ReportCount() const { return Reports; }

 private:
  void DropStale(qint64 now);

  struct TRequest {
    quint64 Number = 0;  // requests written so far, this one included
    qint64 Written = 0;  // when
  };
  std::deque<TRequest> Outstanding;  // unanswered requests, oldest first
  quint64 Requests = 0;
  // The request the newest report answered; one past the newest written
  // when none was outstanding.
  quint64 Answered = 0;
  quint64 Reports = 0;
  bool Held = false;
};
