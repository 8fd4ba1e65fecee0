#include "statusrequests.h"

#include <algorithm>

void TStatusRequests::RequestWritten(qint64 now) {
  DropStale(now);
  Outstanding.push_back(now);
}

void TStatusRequests::ReportReceived(qint64 now) {
  ++Reports;
  if (!Outstanding.empty()) Outstanding.pop_front();
  DropStale(now);
}

void TStatusRequests::Forget() {
  Outstanding.clear();
}

void TStatusRequests::InputReadAgain(qint64 now) {
  if (!Held) return;
  Held = false;
  for (qint64& written : Outstanding) written = std::max(written, now);
}

TStatusRequests::TMark TStatusRequests::Mark(qint64 now) {
  DropStale(now);
  return {Reports + Outstanding.size()};
}

void TStatusRequests::DropStale(qint64 now) {
  if (Held) return;
  while (!Outstanding.empty() && now - Outstanding.front() > AnswerWithinMs)
    Outstanding.pop_front();
}
