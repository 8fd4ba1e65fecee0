// The shop board through a real broker with three simulated lathes
// publishing at once: one runs to its end, one holds, one stops in alarm.
#include <QLabel>
#include <QtTest>

#include "brokerprocess.h"
#include "frmshopboard.h"
#include "keeppicture.h"
#include "latherig.h"
#include "lathetileview.h"
#include "statepictures.h"

namespace {

constexpr int Timeout = 60000;

// Looks up the plate colour for a state caption in StateLooks(). A caption with no entry falls
// back to the no-controller colour, so a misspelt caption would be compared against grey instead
// of failing here.
QColor LookColour(const QString& caption) {
  for (const TStateLook& look : StateLooks())
    if (look.caption == caption) return look.colour;
  return NoControllerLook().colour;
}

}  // namespace

class TestShopBoard : public QObject {
  Q_OBJECT

 private slots:
  // Each of the three lathes has its own behaviour: lathe-a finishes, lathe-b is held by the test
  // while it runs, and lathe-c stops in alarm. All three share one broker, and a single board
  // watches them.
  void threeLathesOnOneBoard() {
    if (TBrokerProcess::Executable().isEmpty())
      QSKIP("mosquitto is not installed (scripts/packages.sh installs it)");
    TBrokerProcess broker;
    QVERIFY(broker.Start());
    TLatheRig lathes[3];
    const QStringList names = {QStringLiteral("lathe-a"), QStringLiteral("lathe-b"),
                               QStringLiteral("lathe-c")};
    const QStringList fast = {QStringLiteral("--time-factor"), QStringLiteral("20")};
    QVERIFY(lathes[0].Start(TLatheRig::Settings(names[0], broker.Port), fast));
    // Time factor 1 keeps lathe-b slow enough that it is still running when the test sends
    // FeedHold, after the fast lathe is already checked.
    QVERIFY(lathes[1].Start(TLatheRig::Settings(names[1], broker.Port),
                            {QStringLiteral("--time-factor"), QStringLiteral("1")}));
    QVERIFY(lathes[2].Start(
        TLatheRig::Settings(names[2], broker.Port),
        fast + QStringList{QStringLiteral("--alarm-after-line"), QStringLiteral("20:9")}));
    // The board's settings use an empty machine name but the same broker port. The board is then
    // expected to show exactly one tile per publishing lathe.
    TfrmShopBoard board(TLatheRig::Settings(QString(), broker.Port));
    board.show();
    // All rigs must be ready before the tile count is awaited, so the count of 3 is not taken from
    // a partial start.
    for (TLatheRig& lathe : lathes) QTRY_VERIFY_WITH_TIMEOUT(lathe.Ready(), Timeout);
    QTRY_COMPARE_WITH_TIMEOUT(board.TileCount(), 3, Timeout);
    QVERIFY(board.lblBroker->text().contains(QStringLiteral("connected to 127.0.0.1")));

    for (TLatheRig& lathe : lathes) {
      lathe.Panel->Load(Moves(200));
      lathe.Panel->Sender.RunProgram();
    }
    // The slow lathe is seen running, then held.
    TLatheTileView* held = board.TileOf(names[1]);
    // The held lathe must first be seen in RUN. This makes HOLD a change from running rather than
    // a state it never left.
    QTRY_VERIFY_WITH_TIMEOUT(held->StateText() == QLatin1String("RUN"), Timeout);
    QCOMPARE(held->PlateColour(), LookColour(QStringLiteral("RUN")));
    lathes[1].Panel->Sender.FeedHold();

    TLatheTileView* finished = board.TileOf(names[0]);
    QTRY_VERIFY_WITH_TIMEOUT(finished->Tile().Run == QLatin1String("finish") &&
                                 finished->StateText() == QLatin1String("IDLE"),
                             Timeout);
    // This is a separate retry because the progress can arrive after the finish and IDLE state
    // have already shown.
    QTRY_COMPARE_WITH_TIMEOUT(finished->Tile().Progress(), 100.0, Timeout);
    QCOMPARE(finished->PlateColour(), LookColour(QStringLiteral("IDLE")));
    QVERIFY(finished->ProgressText().startsWith(QStringLiteral("program.nc  100 %")));
    QCOMPARE(finished->TimeLeftText(), QStringLiteral("time left -"));

    // The tile's raw state word is "Hold", while the look is matched by the caption "HOLD".
    QTRY_VERIFY_WITH_TIMEOUT(held->Tile().State == QLatin1String("Hold"), Timeout);
    QCOMPARE(held->PlateColour(), LookColour(QStringLiteral("HOLD")));
    QVERIFY(held->Tile().Progress() < 100.0);

    TLatheTileView* alarmed = board.TileOf(names[2]);
    // On failure, the message shows the state text and the tile's message joined by '|'.
    QTRY_VERIFY2_WITH_TIMEOUT(alarmed->StateText().startsWith(QStringLiteral("ALARM - ")),
                              qPrintable(alarmed->StateText() + u'|' + alarmed->Tile().Message),
                              Timeout);
    QCOMPARE(alarmed->PlateColour(), LookColour(QStringLiteral("ALARM")));
    QVERIFY(alarmed->Tile().Alarm.contains(QStringLiteral("ALARM:9")));

    // A panel that closes goes grey.
    lathes[0].Publisher.reset();
    QTRY_COMPARE_WITH_TIMEOUT(finished->StateText(), QStringLiteral("OFFLINE"), Timeout);
    QCOMPARE(finished->PlateColour(), NoControllerLook().colour);
    KeepPicture(&board, QStringLiteral("shopboard"));
  }
};

QTEST_MAIN(TestShopBoard)
#include "tst_shopboard.moc"
