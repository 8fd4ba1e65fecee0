/*
 * Pairs status reports with written requests, oldest first, and records in Answered which request
 * the newest report answered. DropStale runs on every write, report and mark, so requests older
 * than AnswerWithinMs stop being waited for, except while input is held.
 */
#include "statusrequests.h"

#include <algorithm>

void TStatusRequests::RequestWritten(qint64 now) {
  DropStale(now);
  Outstanding.push_back({++Requests, now});
}

void TStatusRequests::ReportReceived(qint64 now) {
  ++Reports;
  if (Outstanding.empty()) {
    // A report with nothing outstanding counts as answering every request written so far: with
    // Requests at 5, Answered becomes 6, which is above any mark's LastRequest.
    Answered = Requests + 1;
  } else {
    Answered = Outstanding.front().Number;
    Outstanding.pop_front();
  }
  DropStale(now);
}

void TStatusRequests::Forget() {
  Outstanding.clear();
}

void TStatusRequests::InputReadAgain(qint64 now) {
  if (!Held) return;
  Held = false;
  for (TRequest& request : Outstanding) request.Written = std::max(request.Written, now);
}

TStatusRequests::TMark TStatusRequests::Mark(qint64 now) {
  DropStale(now);
  return {Reports, Requests};
}

void TStatusRequests::DropStale(qint64 now) {
  if (Held) return;
  while (!Outstanding.empty() && now - Outstanding.front().Written > AnswerWithinMs)
    Outstanding.pop_front();
}
