// The terminal on the real link and sender: what the log shows with Show
// State off and on, Enter G-Code, Clear, Close, and the view keeping up with
// the log (batched, bounded, following the newest line unless scrolled up).
#include <QLineEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QtTest>

#include "answermodal.h"
#include "frminputstring.h"
#include "frmterminal.h"
#include "logview.h"
#include "picturebutton.h"
#include "promptlabel.h"
#include "senderrig.h"

// Each test gets a fresh rig, input dialog and terminal, wired together in init and torn down in
// cleanup, so no log lines, Show State or window state carry over from one test to the next.
class TestTerminal : public QObject {
  Q_OBJECT

 private slots:
  // The log is cleared after Follow, so each test starts from an empty log whatever the rig's
  // greeting and first report left in it. The terminal is shown last, once it is wired, because
  // showing reads Show State from the sender, as showingTakesShowStateFromTheSender checks.
  void init() {
    Rig = std::make_unique<TSenderRig>();
    InputString = std::make_unique<TfrmInputString>();
    Terminal = std::make_unique<TfrmTerminal>();
    Terminal->GCodeSender = &Rig->Sender;
    Terminal->frmInputString = InputString.get();
    Terminal->memLog->Follow(&Rig->Sender.Log);
    Rig->Sender.Log.Clear();
    Terminal->show();
  }
  // The terminal goes first because it holds pointers into the input dialog, the rig's sender and,
  // after FollowSmallLog, SmallLog. Destroying any of those first would leave it pointing at freed
  // objects.
  void cleanup() {
    Terminal.reset();
    SmallLog.reset();
    InputString.reset();
    Rig.reset();
  }

  // Status requests and reports reach the log only while Show State is on,
  // from the next request after switching it on.
  void showStateSwitchesStatusTraffic() {
    // With Show State off in both the sender and the button, one poll and its answer must leave
    // the log empty.
    QVERIFY(!Rig->Sender.ShowState);
    QVERIFY(!Terminal->btnShowState->Pressed());
    PollAndReport();
    QCOMPARE(Rig->Sender.Log.Lines(), QStringList());

    Terminal->btnShowState->click();
    QVERIFY(Rig->Sender.ShowState);
    QVERIFY(Terminal->btnShowState->Pressed());
    QCOMPARE(Terminal->focusWidget(), nullptr);
    PollAndReport();
    const QStringList traffic{"?", "<Idle|MPos:0.000,0.000,0.000|FS:0,0>"};
    QCOMPARE(Rig->Sender.Log.Lines(), traffic);
    // The log is compared at once but the view only with QTRY. The view draws in batches and not
    // on each Add, so it catches up only after the event loop runs.
    QTRY_COMPARE(ViewLines(), traffic);

    // After switching off, the next poll adds nothing, so the log still holds exactly the two
    // lines from before.
    Terminal->btnShowState->click();
    QVERIFY(!Rig->Sender.ShowState);
    PollAndReport();
    QCOMPARE(Rig->Sender.Log.Lines(), traffic);
  }

  // Show State is set on the sender while the terminal is hidden, so the button can only be
  // pressed if showing reads it.
  void showingTakesShowStateFromTheSender() {
    Terminal->hide();
    Rig->Sender.ShowState = true;
    Terminal->show();
    QVERIFY(Terminal->btnShowState->Pressed());
  }

  // Each row has the state reported before the click, the text typed into the dialog, whether the
  // dialog is accepted, and the lines expected at the port. Text goes out exactly as typed, spaces
  // included. An empty line, a cancelled dialog or a Run state sends nothing.
  void enterGCode_data() {
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QStringList>("sent");
    QTest::newRow("settings listing") << "Idle"
                                      << "$$" << true << QStringList{"$$"};
    QTest::newRow("sent unchanged") << "Idle"
                                    << " g0 x1 " << true << QStringList{" g0 x1 "};
    QTest::newRow("empty line") << "Idle"
                                << "" << true << QStringList();
    QTest::newRow("cancelled") << "Idle"
                               << "G0 X1" << false << QStringList();
    QTest::newRow("while running") << "Run"
                                   << "G0 X1" << true << QStringList();
  }
  // AnswerNextModal answers the dialog the click opens. It records the caption and the text
  // offered before overwriting it, so the test can check that the prompt starts empty.
  void enterGCode() {
    QFETCH(QString, state);
    QFETCH(QString, typed);
    QFETCH(bool, ok);
    QFETCH(QStringList, sent);
    // Written is cleared after the report, so only what the click writes is compared.
    Rig->Report(qPrintable(state));
    Rig->Port.Written.clear();
    QString prompt, offered;
    AnswerNextModal([&](QWidget*) {
      prompt = InputString->lblCaption->text();
      offered = InputString->edtValue->text();
      InputString->edtValue->setText(typed);
      InputString->done(ok ? QDialog::Accepted : QDialog::Rejected);
    });
    Terminal->btnEnterGCode->click();
    QCOMPARE(prompt, QStringLiteral("Enter G-Code"));
    QCOMPARE(offered, QString());
    QCOMPARE(Rig->Port.TakeLines(), sent);
    // The tag is read only when a line went out, because with nothing sent there may be no pending
    // command to take back() from.
    if (!sent.isEmpty()) QCOMPARE(Rig->CNC.PendingCommands.back().Tag, QStringLiteral("#user"));
    QCOMPARE(Terminal->focusWidget(), nullptr);
  }

  // "$$" typed in the terminal: its answer shows in the log and refreshes
  // the settings.
  void typedSettingsListingRefreshesSettings() {
    // The setting is seeded at 500.000. The answer to the typed "$$" carries 750.000, so the new
    // value can only come from parsing that answer. In the view, the ok line shows the command's
    // tag.
    Rig->CNC.Settings.emplace_back("110|X maximum rate|mm/min||500.000");
    AnswerNextModal([&](QWidget*) {
      InputString->edtValue->setText("$$");
      InputString->done(QDialog::Accepted);
    });
    Terminal->btnEnterGCode->click();
    Rig->Port.Receive("$110=750.000\r\nok\r\n");
    QCOMPARE(Rig->CNC.GetSettingValue("110"), QStringLiteral("750.000"));
    QTRY_COMPARE(ViewLines(), (QStringList{"$$", "$110=750.000", "ok (#user)"}));
  }

  // Thirty entries are shown, then one more is added but not yet drawn. Clear must empty both the
  // log and the view and drop that pending entry, so afterwards only "next" appears.
  void clearEmptiesViewAndLog() {
    for (int i = 0; i < 30; ++i) Rig->Sender.Log.Add(QStringLiteral("entry %1").arg(i));
    QTRY_COMPARE(ViewLines().size(), 30);
    Rig->Sender.Log.Add(QStringLiteral("not yet shown"));
    Terminal->btnClear->click();
    QCOMPARE(Rig->Sender.Log.Count(), 0);
    QCOMPARE(Terminal->memLog->toPlainText(), QString());
    QCOMPARE(Terminal->focusWidget(), nullptr);
    Rig->Sender.Log.Add(QStringLiteral("next"));
    QTRY_COMPARE(ViewLines(), QStringList{"next"});
  }

  void closeHidesAndTells_data() {
    QTest::addColumn<bool>("titleBar");
    QTest::newRow("Close button") << false;
    QTest::newRow("title bar") << true;
  }
  // Both paths, a window close from the title bar and the Close button, must hide the terminal and
  // pass the terminal itself to OnClose.
  void closeHidesAndTells() {
    QFETCH(bool, titleBar);
    QWidget* closed = nullptr;
    Terminal->OnClose = [&closed](QWidget* window) { closed = window; };
    if (titleBar)
      Terminal->close();
    else
      Terminal->btnClose->click();
    QVERIFY(Terminal->isHidden());
    QCOMPARE(closed, Terminal.get());
  }

  // A burst of entries costs one flush of the view; the view shows them all
  // and the newest line.
  void burstIsOneFlush() {
    TLogView* view = Terminal->memLog;
    // The test first waits until nothing is queued, so work left over from init cannot add a flush
    // after the baseline is taken.
    QTRY_COMPARE(view->Waiting(), 0);
    const qint64 before = view->Flushes();
    for (int i = 0; i < 1000; ++i) Rig->Sender.Log.Add(QStringLiteral("entry %1").arg(i));
    QCOMPARE(view->Flushes(), before);  // nothing drawn per entry
    QTRY_COMPARE(view->Waiting(), 0);
    QCOMPARE(view->Flushes(), before + 1);
    QCOMPARE(view->blockCount(), 1000);
    QVERIFY(view->AtNewest());
    QCOMPARE(view->document()->lastBlock().text(), QStringLiteral("entry 999"));
  }

  // The view keeps what the log keeps (here a log of 100 entries).
  void viewIsBounded_data() {
    // With 25 per flush, the loop flushes ten times. With 250, everything comes in one flush
    // holding more than the 100 entries the log keeps. Either way the view must end at entries 150
    // to 249, since 250 minus 100 is 150.
    QTest::addColumn<int>("perFlush");
    QTest::newRow("in small batches") << 25;
    QTest::newRow("more than the log keeps at once") << 250;
  }
  void viewIsBounded() {
    QFETCH(int, perFlush);
    TLogView* view = FollowSmallLog();
    for (int i = 0; i < 250; ++i) {
      SmallLog->Add(QStringLiteral("entry %1").arg(i));
      // The condition holds at i = 24, 49, ... 249, that is after every perFlush-th entry. The
      // Flush that follows the loop then has nothing left, or the remainder.
      if ((i + 1) % perFlush == 0) view->Flush();
    }
    view->Flush();
    QCOMPARE(view->blockCount(), 100);
    QCOMPARE(view->document()->firstBlock().text(), QStringLiteral("entry 150"));
    QCOMPARE(view->document()->lastBlock().text(), QStringLiteral("entry 249"));
    QVERIFY(view->AtNewest());
  }

  // Scrolled up to read, the operator keeps the lines read in place while
  // new ones arrive and old ones drop off; back at the bottom, the view
  // follows the newest line again.
  void scrolledUpViewStays() {
    // One hundred entries fill the small log. Scrolling to 30 puts entry 30 on top, as TopText
    // confirms. Twenty more entries drop entries 0 to 19, so the first block becomes entry 20, yet
    // the top must stay at entry 30. The view has to shift its scroll position by the dropped
    // lines.
    TLogView* view = FollowSmallLog();
    for (int i = 0; i < 100; ++i) SmallLog->Add(QStringLiteral("entry %1").arg(i));
    view->Flush();
    view->verticalScrollBar()->setValue(30);
    QCOMPARE(TopText(), QStringLiteral("entry 30"));
    for (int i = 100; i < 120; ++i) SmallLog->Add(QStringLiteral("entry %1").arg(i));
    view->Flush();
    QCOMPARE(view->document()->firstBlock().text(), QStringLiteral("entry 20"));
    QCOMPARE(TopText(), QStringLiteral("entry 30"));
    QVERIFY(!view->AtNewest());

    // Moving the scroll bar back to its maximum is what makes the view follow the newest line
    // again.
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
    SmallLog->Add(QStringLiteral("newest"));
    view->Flush();
    QVERIFY(view->AtNewest());
    QCOMPARE(view->document()->lastBlock().text(), QStringLiteral("newest"));
  }

  // A hidden terminal does no work per entry and catches up when shown.
  void hiddenViewCatchesUp() {
    // While the terminal is hidden, 500 adds schedule no flush and draw nothing. Showing it must
    // catch up at once, so Waiting is compared without QTRY.
    TLogView* view = Terminal->memLog;
    Terminal->hide();
    const qint64 before = view->Flushes();
    for (int i = 0; i < 500; ++i) Rig->Sender.Log.Add(QStringLiteral("entry %1").arg(i));
    QVERIFY(!view->FlushDue());
    QCOMPARE(view->Flushes(), before);
    Terminal->show();
    QCOMPARE(view->Waiting(), 0);
    QCOMPARE(view->blockCount(), 500);
  }

 private:
  // This makes a log that keeps 100 entries and points the terminal's view at it in place of the
  // sender's log.
  TLogView* FollowSmallLog() {
    SmallLog = std::make_unique<TCommLog>(100);
    Terminal->memLog->Follow(SmallLog.get());
    return Terminal->memLog;
  }
  // The poll writes "?" and the report answers it. With Show State on, both go to the log.
  void PollAndReport() {
    Rig->Sender.PollStatus();
    Rig->Report("Idle");
  }
  QStringList ViewLines() const {
    const QString text = Terminal->memLog->toPlainText();
    // Splitting an empty text would give one empty string, so an empty view is returned as an
    // empty list.
    return text.isEmpty() ? QStringList() : text.split(u'\n');
  }
  QString TopText() const {
    // TopLine is used as a block number, so this is the text of the first line visible in the
    // view.
    return Terminal->memLog->document()->findBlockByNumber(Terminal->memLog->TopLine()).text();
  }

  std::unique_ptr<TSenderRig> Rig;
  std::unique_ptr<TCommLog> SmallLog;
  std::unique_ptr<TfrmInputString> InputString;
  std::unique_ptr<TfrmTerminal> Terminal;
};

QTEST_MAIN(TestTerminal)
#include "tst_terminal.moc"
