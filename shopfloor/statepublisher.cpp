#include "statepublisher.h"

#include <QFileInfo>

#include "cnc.h"
#include "gcodesender.h"
#include "machinetopics.h"

namespace {

const QByteArray OnlinePayload = QByteArrayLiteral("online");
const QByteArray OfflinePayload = QByteArrayLiteral("offline");

QByteArray Position(const TAxisTriple& position) {
  return QStringLiteral("X%1 Z%2")
      .arg(QString::number(position.X, 'f', 3), QString::number(position.Z, 'f', 3))
      .toUtf8();
}

QByteArray Whole(double value) {
  return QByteArray::number(qRound64(value));
}

QByteArray RunName(TGCodeSenderStatus status) {
  static const char* const names[] = {"idle",   "run",  "hold",  "toolchange", "stop",
                                      "finish", "home", "alarm", "reset"};
  return status <= gcsReset ? QByteArray(names[status]) : QByteArray("idle");
}

QByteArray SpindleDirection(quint8 direction) {
  if (direction == 1) return QByteArrayLiteral("cw");
  if (direction == 2) return QByteArrayLiteral("ccw");
  return QByteArrayLiteral("off");
}

}  // namespace

TStatePublisher::TStatePublisher(const TMqttSettings& settings, const TCNC& cnc,
                                 const TGCodeSender& sender)
    : Machine(settings.Machine.isEmpty() ? MachineTopics::MachineName(QString())
                                         : settings.Machine),
      Client(settings, QStringLiteral("velmora-") + Machine,
             MachineTopics::Topic(Machine, MachineTopics::Online), OfflinePayload),
      CNC(cnc),
      Sender(sender) {
  Client.OnConnected = [this] {
    // A new connection: the broker's retained values may be old; send all.
    Published.clear();
    Client.Publish(MachineTopics::Topic(Machine, MachineTopics::Online), OnlinePayload, true);
    Sample();
  };
  SampleTimer.setInterval(SampleMs);
  QObject::connect(&SampleTimer, &QTimer::timeout, [this] { Sample(); });
  SampleTimer.start();
  Client.Start();
}

QString TStatePublisher::AlarmText() {
  // The newest alarm the controller reported, looked for only in messages
  // not seen before (the list only grows).
  const TNotifyingStringList& messages = Sender.Messages;
  for (; MessagesSeen < messages.Count(); ++MessagesSeen)
    if (messages.At(MessagesSeen).contains(QLatin1String("ALARM:")))
      NewestAlarm = messages.At(MessagesSeen);
  return CNC.State.startsWith(QLatin1String("Alarm")) ? NewestAlarm : QString();
}

std::vector<std::pair<QString, QByteArray>> TStatePublisher::Snapshot() {
  namespace T = MachineTopics;
  const QString& state = CNC.State;
  std::vector<std::pair<QString, QByteArray>> values = {
      {T::State, state.section(u':', 0, 0).toUtf8()},
      {T::SubState, state.section(u':', 1).toUtf8()},
      {T::Run, RunName(Sender.Status)},
      {T::WorkPos, Position(CNC.CurrentWorkPos())},
      {T::MachinePos, Position(CNC.MachinePos)},
      {T::SpindleSpeed, Whole(CNC.SpindleSpeed)},
      {T::SpindleDirection, SpindleDirection(CNC.SpindleDirection)},
      {T::FeedOverride, Whole(CNC.Overrides.X)},
      {T::RapidOverride, Whole(CNC.Overrides.Y)},
      {T::SpindleOverride, Whole(CNC.Overrides.Z)},
      {T::Program, QFileInfo(Sender.FileName).fileName().toUtf8()},
      {T::Line, QStringLiteral("%1/%2").arg(Sender.CurrentLine).arg(Sender.LineCount()).toUtf8()},
      {T::Message, Sender.LastMessage().toUtf8()},
      {T::Alarm, AlarmText().toUtf8()},
  };
  if (EstimateSecondsLeft)
    if (const std::optional<qint64> left = EstimateSecondsLeft())
      values.emplace_back(T::Estimate, QByteArray::number(*left));
  return values;
}

TStatePublisher::~TStatePublisher() {
  // A panel that closes says so; the last will only speaks for one that vanishes.
  Client.Publish(MachineTopics::Topic(Machine, MachineTopics::Online), OfflinePayload, true);
}

void TStatePublisher::Sample() {
  // While the broker is away every change is dropped and counted.
  std::map<QString, QByteArray> now;
  for (auto& [leaf, payload] : Snapshot()) now[leaf] = std::move(payload);
  // A topic that has no value any more is cleared (an empty retained message).
  for (const auto& [leaf, payload] : Published)
    if (!now.count(leaf)) now[leaf] = QByteArray();
  for (const auto& [leaf, payload] : now) {
    const auto published = Published.find(leaf);
    if (published != Published.end() && published->second == payload) continue;
    // A dropped message is not remembered as published: the newest value
    // goes out on a later sample.
    if (Client.Publish(MachineTopics::Topic(Machine, leaf), payload, true))
      Published[leaf] = payload;
  }
}
