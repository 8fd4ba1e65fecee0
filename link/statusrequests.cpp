#include "statusrequests.h"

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

TStatusRequests::TMark TStatusRequests::Mark(qint64 now) {
  DropStale(now);
  return {Reports + Outstanding.size()};
}

void TStatusRequests::DropStale(qint64 now) {
  while (!Outstanding.empty() && now - Outstanding.front() > AnswerWithinMs)
    Outstanding.pop_front();
}
