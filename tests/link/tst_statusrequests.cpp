// Which status reports count as made after a moment.
#include <QtTest>

#include "statusrequests.h"

class TestStatusRequests : public QObject {
  Q_OBJECT

 private slots:
  // A report already on its way when the mark is taken answers a request
  // written before it: only the one after it counts.
  void reportAnsweringAnEarlierRequestDoesNotCount() {
    TStatusRequests requests;
    requests.RequestWritten(0);  // the poll
    const TStatusRequests::TMark mark = requests.Mark(10);
    requests.RequestWritten(10);  // the request sent with the mark
    requests.ReportReceived(12);  // answers the poll
    QVERIFY(!requests.ReportAfter(mark));
    requests.ReportReceived(14);
    QVERIFY(requests.ReportAfter(mark));
  }

  void withNothingOutstandingTheNextReportCounts() {
    TStatusRequests requests;
    requests.RequestWritten(0);
    requests.ReportReceived(5);
    const TStatusRequests::TMark mark = requests.Mark(100);
    QVERIFY(!requests.ReportAfter(mark));
    requests.RequestWritten(100);
    requests.ReportReceived(103);
    QVERIFY(requests.ReportAfter(mark));
  }

  // Requests the controller merged into one report, or that were lost, are
  // no longer waited for once they are old.
  void oldUnansweredRequestsAreNotWaitedFor() {
    TStatusRequests requests;
    requests.RequestWritten(0);
    requests.RequestWritten(1);
    requests.ReportReceived(3);  // one report for both
    const qint64 later = 1 + TStatusRequests::AnswerWithinMs + 1;
    const TStatusRequests::TMark mark = requests.Mark(later);
    requests.RequestWritten(later);
    requests.ReportReceived(later + 2);
    QVERIFY(requests.ReportAfter(mark));
  }

  // While a notice opened inside the handling of a line waits, the polls go
  // on and their reports wait unread: none is lost, however old. Read after
  // the notice, they were all made before a mark taken then (a stop right
  // after a resume must not take the old hold for a completed one).
  void requestsAnsweredInHeldInputAreWaitedFor() {
    TStatusRequests requests;
    requests.RequestWritten(0);
    requests.InputHeld();
    const qint64 late = 5 * TStatusRequests::AnswerWithinMs;
    for (qint64 at = 200; at < late; at += 200) requests.RequestWritten(at);
    requests.InputReadAgain(late);
    requests.ReportReceived(late);  // the report that opened the notice's wait
    const TStatusRequests::TMark mark = requests.Mark(late);
    requests.RequestWritten(late);
    for (qint64 at = 200; at < late; at += 200) {  // the polls during the wait
      requests.ReportReceived(late);
      QVERIFY(!requests.ReportAfter(mark));
    }
    requests.ReportReceived(late + 5);
    QVERIFY(requests.ReportAfter(mark));
  }

  // The polls of a silent spell (homing) pile up unanswered. A mark taken
  // while they are still young does not wait for a report per request: once
  // they are given up, a report to a request written after it counts.
  void requestsGivenUpAfterTheMarkAreNotWaitedFor() {
    TStatusRequests requests;
    for (qint64 at = 0; at <= 5000; at += 200) requests.RequestWritten(at);
    requests.ReportReceived(5100);  // the controller speaks again
    const TStatusRequests::TMark mark = requests.Mark(5150);
    requests.RequestWritten(5200);
    requests.ReportReceived(5210);  // an old request's
    QVERIFY(!requests.ReportAfter(mark));
    const qint64 late = 5200 + TStatusRequests::AnswerWithinMs + 1;
    requests.RequestWritten(late);
    requests.ReportReceived(late + 5);
    QVERIFY(requests.ReportAfter(mark));
  }

  // After a reset the controller answers none of the requests it had.
  void forgetDropsWhatIsOutstanding() {
    TStatusRequests requests;
    requests.RequestWritten(0);
    requests.RequestWritten(1);
    requests.Forget();
    const TStatusRequests::TMark mark = requests.Mark(2);
    requests.RequestWritten(2);
    requests.ReportReceived(4);
    QVERIFY(requests.ReportAfter(mark));
  }
};

QTEST_GUILESS_MAIN(TestStatusRequests)
#include "tst_statusrequests.moc"
