// The topics' names and the shop board's model of the lathes.
#include <QtTest>

#include "machinetopics.h"
#include "shopboardmodel.h"

class TestShopBoardModel : public QObject {
  Q_OBJECT

 private slots:
  // A wanted name becomes one topic level. Surrounding spaces are trimmed, '/', '+', '#' and
  // control characters each become '_', and an empty name becomes "lathe".
  void machineNamesAreOneTopicLevel_data() {
    QTest::addColumn<QString>("wanted");
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << "lathe-1"
                           << "lathe-1";
    QTest::newRow("slash and wildcards") << " a/b+c#d "
                                         << "a_b_c_d";
    QTest::newRow("control character") << QStringLiteral("x\ty") << "x_y";
    QTest::newRow("empty") << ""
                           << "lathe";
  }
  void machineNamesAreOneTopicLevel() {
    QFETCH(QString, wanted);
    QFETCH(QString, name);
    QCOMPARE(MachineTopics::MachineName(wanted), name);
  }

  // A topic splits only under the exact root level "velmora" with a non-empty machine and a
  // non-empty leaf. "velmoraX" fails because the root must match a whole level, and a leaf may
  // itself hold '/'.
  void topicsSplitIntoMachineAndLeaf_data() {
    QTest::addColumn<QString>("topic");
    QTest::addColumn<bool>("split");
    QTest::addColumn<QString>("machine");
    QTest::addColumn<QString>("leaf");
    QTest::newRow("leaf") << "velmora/l1/state" << true << "l1"
                          << "state";
    QTest::newRow("deep leaf") << "velmora/l1/position/work" << true << "l1"
                               << "position/work";
    QTest::newRow("other root") << "velmoraX/l1/state" << false << ""
                                << "";
    QTest::newRow("no leaf") << "velmora/l1" << false << ""
                             << "";
    QTest::newRow("empty machine") << "velmora//state" << false << ""
                                   << "";
    QTest::newRow("empty leaf") << "velmora/l1/" << false << ""
                                << "";
  }
  void topicsSplitIntoMachineAndLeaf() {
    QFETCH(QString, topic);
    QFETCH(bool, split);
    QFETCH(QString, machine);
    QFETCH(QString, leaf);
    QString splitMachine, splitLeaf;
    QCOMPARE(MachineTopics::Split(topic, splitMachine, splitLeaf), split);
    // The out-parameters are only checked when splitting succeeds; nothing is expected of them
    // otherwise.
    if (!split) return;
    QCOMPARE(splitMachine, machine);
    QCOMPARE(splitLeaf, leaf);
  }

  // Each machine's messages land on its own tile; a tile hears of every
  // change; the progress comes from the line topic; a bad estimate is no
  // estimate; other topics are not taken.
  void messagesFillTheTiles() {
    TShopBoardModel model;
    QStringList changed;
    // The callback records the machine of each taken message. The expected list therefore has one
    // entry per accepted Take, and the rejected "elsewhere" topic adds none.
    model.OnLatheChange = [&changed](const QString& machine) { changed << machine; };
    namespace T = MachineTopics;
    QVERIFY(model.Take(T::Topic("a", T::Online), "online"));
    QVERIFY(model.Take(T::Topic("a", T::State), "Run"));
    // "50/200" gives progress 50 / 200 = 25.0.
    QVERIFY(model.Take(T::Topic("a", T::Line), "50/200"));
    // 3725 is shown as 1:02:05, because 3600 + 2*60 + 5 = 3725.
    QVERIFY(model.Take(T::Topic("a", T::Estimate), "3725"));
    // Machine b never gets an Online message, so its Online flag stays false.
    QVERIFY(model.Take(T::Topic("b", T::State), "Alarm"));
    // "soon" is not a number, so b ends with an empty time-left text rather than an error.
    QVERIFY(model.Take(T::Topic("b", T::Estimate), "soon"));
    // A topic under another root is refused and fires no change.
    QVERIFY(!model.Take(QStringLiteral("elsewhere/a/state"), "Idle"));
    QCOMPARE(changed, QStringList({"a", "a", "a", "a", "b", "b"}));
    const TLatheTile& a = model.Lathes().at("a");
    QVERIFY(a.Online);
    QCOMPARE(a.State, QStringLiteral("Run"));
    QCOMPARE(a.Progress(), 25.0);
    QCOMPARE(a.TimeLeftText(), QStringLiteral("1:02:05"));
    const TLatheTile& b = model.Lathes().at("b");
    QVERIFY(!b.Online);
    QCOMPARE(b.TimeLeftText(), QString());
    // Machine b got no line topic, so its progress stays 0.
    QCOMPARE(b.Progress(), 0.0);
    // An "offline" payload clears the Online flag that the earlier "online" set.
    QVERIFY(model.Take(T::Topic("a", T::Online), "offline"));
    QVERIFY(!model.Lathes().at("a").Online);
  }
};

QTEST_GUILESS_MAIN(TestShopBoardModel)
#include "tst_shopboardmodel.moc"
