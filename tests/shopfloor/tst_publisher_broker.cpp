// The state publisher against a real mosquitto broker and velmora-sim: what a
// subscriber sees during a run, a broker killed in the middle of a run, a
// refused login and the last will of a panel that is killed.
#include <QtTest>

#include "brokerprocess.h"
#include "latherig.h"
#include "topiclog.h"

namespace {

constexpr int Timeout = 60000;
namespace T = MachineTopics;

// velmora-sim's options: fast enough for a test, slow enough to watch.
const QStringList SimOptions = {QStringLiteral("--time-factor"), QStringLiteral("20")};

// The process that publishes for the last-will test, killed by the test:
// this executable started with --publish-rig <port path> <broker port>.
int RunPublishRig(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  TPanelSide panel(QString::fromLocal8Bit(argv[2]));
  TStatePublisher publisher(TLatheRig::Settings(QStringLiteral("lathe-will"), atoi(argv[3])),
                            *panel.CNC, panel.Sender);
  return application.exec();
}

}  // namespace

class TestPublisherBroker : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    if (TBrokerProcess::Executable().isEmpty())
      QSKIP("mosquitto is not installed (scripts/packages.sh installs it)");
  }

  // A run on the simulator as a subscriber sees it: the controller's state
  // and the sender's status go through Run to the finish, the line count
  // only grows and ends at the program's length, the last work position is
  // the program's end point, and no topic gets more than four messages a
  // second however fast the controller reports. Messages sent to the
  // machine's topics reach nothing: the controller takes no line.
  void publishedStatesFollowARun() {
    TBrokerProcess broker;
    QVERIFY(broker.Start());
    TLatheRig lathe;
    QVERIFY(lathe.Start(TLatheRig::Settings(QStringLiteral("lathe-1"), broker.Port), SimOptions));
    TTopicLog log(broker.Port);
    QTRY_VERIFY_WITH_TIMEOUT(lathe.Ready() && log.Connected(), Timeout);
    QTRY_COMPARE_WITH_TIMEOUT(log.Latest("lathe-1", T::State), QByteArray("Idle"), Timeout);
    QCOMPARE(log.Latest("lathe-1", T::Online), QByteArray("online"));

    lathe.Panel->Load(Moves(400));
    const qint64 runStart = log.Clock.elapsed();
    const qsizetype before = log.Entries.size();
    lathe.Panel->Sender.RunProgram();
    QTRY_VERIFY_WITH_TIMEOUT(log.Latest("lathe-1", T::Run) == "finish" &&
                                 log.Latest("lathe-1", T::State) == "Idle" &&
                                 log.Latest("lathe-1", T::Line) == "401/401" &&
                                 log.Latest("lathe-1", T::WorkPos) == "X-1.000 Z-1.000",
                             Timeout);
    const qint64 runMs = log.Clock.elapsed() - runStart;

    const QByteArrayList runs = log.Payloads("lathe-1", T::Run);
    QVERIFY2(runs.indexOf("run") >= 0 && runs.indexOf("run") < runs.lastIndexOf("finish"),
             runs.join(' '));
    QVERIFY(log.Payloads("lathe-1", T::State).contains("Run"));
    QCOMPARE(log.Latest("lathe-1", T::Program), QByteArray("program.nc"));
    qint64 lastSent = -1;
    for (const QByteArray& line : log.Payloads("lathe-1", T::Line)) {
      const qint64 sent = line.split('/').first().toLongLong();
      QVERIFY2(sent >= lastSent, line.constData());
      lastSent = sent;
    }

    QMap<QString, int> perTopic;
    for (qsizetype i = before; i < log.Entries.size(); ++i) ++perTopic[log.Entries[i].Topic];
    const int allowed = int(runMs / TStatePublisher::SampleMs) + 2;
    for (auto topic = perTopic.cbegin(); topic != perTopic.cend(); ++topic)
      QVERIFY2(topic.value() <= allowed, qPrintable(QStringLiteral("%1: %2 messages in %3 ms")
                                                        .arg(topic.key())
                                                        .arg(topic.value())
                                                        .arg(runMs)));
    QVERIFY(perTopic.value(T::Topic("lathe-1", T::WorkPos)) >= 2);

    const qint64 taken = lathe.Sim.LinesTaken();
    TMqttClient intruder(TTopicLog::Settings(broker.Port, {}, {}), QStringLiteral("intruder"));
    intruder.Start();
    QTRY_VERIFY_WITH_TIMEOUT(intruder.LinkState() == TMqttClient::TLinkState::Connected, Timeout);
    for (const QString& leaf : {QStringLiteral("command"), QStringLiteral("run/set"), T::Run})
      QVERIFY(intruder.Publish(T::Topic("lathe-1", leaf), "G0 X10 Z10\n$H\n~", false));
    QTRY_VERIFY_WITH_TIMEOUT(log.Of("lathe-1", T::Run).size() > runs.size(), Timeout);
    int reports = 0;
    lathe.Panel->Sender.OnStatusUpdate = [&reports](const QString&) { ++reports; };
    QTRY_VERIFY_WITH_TIMEOUT(reports >= 3, Timeout);
    QCOMPARE(lathe.Sim.LinesTaken(), taken);
    QCOMPARE(lathe.Panel->Sender.Status, gcsFinish);
  }

  // The broker is killed in the middle of a run: the run goes on to its end
  // with every line taken by the controller once, the publisher says the
  // broker is gone and counts what it dropped, and once a broker runs on
  // the port again it reconnects by itself and a newcomer sees the
  // finished run at once (retained values).
  void brokerKilledInTheMiddleOfARun() {
    TBrokerProcess broker;
    QVERIFY(broker.Start());
    TLatheRig lathe;
    QVERIFY(lathe.Start(TLatheRig::Settings(QStringLiteral("lathe-2"), broker.Port),
                        {QStringLiteral("--time-factor"), QStringLiteral("5")}));
    QTRY_VERIFY_WITH_TIMEOUT(lathe.Ready(), Timeout);
    const qint64 taken = lathe.Sim.LinesTaken();
    lathe.Panel->Load(Moves(300));
    lathe.Panel->Sender.RunProgram();
    QTRY_VERIFY_WITH_TIMEOUT(lathe.Panel->Sender.CurrentLine > 30, Timeout);
    broker.Kill();
    TMqttClient& client = lathe.Publisher->Client;
    QTRY_VERIFY_WITH_TIMEOUT(client.LinkState() == TMqttClient::TLinkState::Down, Timeout);
    QVERIFY(client.StateText().contains(QStringLiteral("retrying")));
    QTRY_VERIFY_WITH_TIMEOUT(
        lathe.Panel->Sender.Status == gcsFinish && lathe.Panel->CNC->PendingCommands.empty(),
        Timeout);
    for (const TGCodeLine& line : lathe.Panel->Sender.Lines) QVERIFY(line.ResponseIsOk());
    QCOMPARE(lathe.Sim.LinesTaken(), taken + lathe.Panel->Sender.LineCount());
    QVERIFY(client.Dropped() > 0);

    TBrokerProcess again;
    QVERIFY(again.Start(broker.Port));
    QTRY_VERIFY_WITH_TIMEOUT(client.LinkState() == TMqttClient::TLinkState::Connected, Timeout);
    TTopicLog newcomer(again.Port);
    QTRY_VERIFY_WITH_TIMEOUT(newcomer.Latest("lathe-2", T::Run) == "finish" &&
                                 newcomer.Latest("lathe-2", T::Line) == "301/301" &&
                                 newcomer.Latest("lathe-2", T::Online) == "online",
                             Timeout);
  }

  // A broker that asks for a login: the right one connects; a wrong or
  // missing one is refused, said so, and the password appears nowhere in
  // what the panel shows.
  void loginRefusedOrTaken_data() {
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("taken");
    QTest::newRow("right") << "lathe"
                           << "Right-Pass-4711" << true;
    QTest::newRow("wrong password") << "lathe"
                                    << "Wrong-Pass-0815" << false;
    QTest::newRow("anonymous") << ""
                               << "" << false;
  }
  void loginRefusedOrTaken() {
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(bool, taken);
    TBrokerProcess broker;
    const QString passwords =
        broker.PasswordFile(QStringLiteral("lathe"), QStringLiteral("Right-Pass-4711"));
    QVERIFY(broker.Start(0, "allow_anonymous false\npassword_file " + passwords.toUtf8() + "\n"));
    TMqttSettings settings = TLatheRig::Settings(QStringLiteral("lathe-3"), broker.Port);
    settings.User = user;
    settings.Password = password;
    TLatheRig lathe;
    QVERIFY(lathe.Start(settings, SimOptions));
    TMqttClient& client = lathe.Publisher->Client;
    const auto expected =
        taken ? TMqttClient::TLinkState::Connected : TMqttClient::TLinkState::Refused;
    QTRY_COMPARE_WITH_TIMEOUT(client.LinkState(), expected, Timeout);
    if (!password.isEmpty()) QVERIFY(!client.StateText().contains(password));
    QVERIFY(!settings.Where().contains(QStringLiteral("Pass")));
    if (!taken)
      QVERIFY2(client.StateText().contains(QStringLiteral("refused")),
               qPrintable(client.StateText()));
  }

  // A panel killed outright (SIGKILL): the broker publishes its last will,
  // and subscribers see it offline.
  void lastWillWhenThePanelIsKilled() {
    TBrokerProcess broker;
    QVERIFY(broker.Start());
    TSimProcess sim;
    QVERIFY(sim.Start(SimOptions));
    TTopicLog log(broker.Port);
    QProcess panel;
    panel.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--publish-rig"), sim.SlavePath, QString::number(broker.Port)});
    QVERIFY(panel.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(log.Latest("lathe-will", T::Online) == "online" &&
                                 log.Latest("lathe-will", T::State) == "Idle",
                             Timeout);
    ::kill(pid_t(panel.processId()), SIGKILL);
    QVERIFY(panel.waitForFinished(Timeout));
    QTRY_COMPARE_WITH_TIMEOUT(log.Latest("lathe-will", T::Online), QByteArray("offline"), Timeout);
  }
};

int main(int argc, char** argv) {
  if (argc == 4 && qstrcmp(argv[1], "--publish-rig") == 0) return RunPublishRig(argc, argv);
  QCoreApplication application(argc, argv);
  TestPublisherBroker test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_publisher_broker.moc"
