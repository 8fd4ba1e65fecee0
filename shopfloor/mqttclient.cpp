/*
 * Wraps libmosquitto so that every network call runs on one thread started by Start, while the
 * owning object stays on the user-interface thread. The two sides share a TShared held by shared
 * pointer. The thread runs Run, which connects, pumps mosquitto_loop and backs off between
 * attempts. The libmosquitto callbacks update atomic flags and queue state changes and messages
 * back through Post. Publish reads Connected and InFlight to decide at once whether to hand a
 * message over or drop it. The destructor cuts the client off from Post first, then stops the
 * thread, and leaves TShared alive for a thread that does not finish in time.
 */
#include "mqttclient.h"

#include <mosquitto.h>

#include <QMetaObject>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <future>
#include <mutex>
#include <thread>

namespace {

// Retry delays double from the first to the last: 1000, 2000, 4000, 8000, then 10000 ms for every
// further attempt.
constexpr int FirstRetryMs = 1000;
constexpr int LastRetryMs = 10000;
constexpr int LoopWaitMs = 500;  // the longest a stop waits for the network thread to notice
// How long the destructor waits for Run to finish before it detaches the thread instead of joining
// it.
constexpr auto StopWait = std::chrono::seconds(3);

// mosquitto_lib_init runs once per process, however many clients are made.
void InitLibrary() {
  static std::once_flag once;
  std::call_once(once, [] { mosquitto_lib_init(); });
}

// MOSQ_ERR_ERRNO means the cause is in errno, so the system's text for it is shown; any other code
// has a libmosquitto text.
QString ErrorText(int rc, int error) {
  if (rc == MOSQ_ERR_ERRNO) return QString::fromLocal8Bit(std::strerror(error));
  return QString::fromUtf8(mosquitto_strerror(rc));
}

}  // namespace

struct TMqttClient::TShared {
  TMqttSettings Settings;
  QString ClientId;
  QStringList Filters;
  mosquitto* Mosq = nullptr;
  std::atomic<bool> Stopping{false};
  std::atomic<bool> Connected{false};
  std::atomic<bool> Refused{false};
  std::atomic<bool> WasConnected{false};  // since the last retry
  // Publishes handed to libmosquitto and not yet confirmed by Published; Publish drops new ones
  // once this reaches MaxInFlight.
  std::atomic<int> InFlight{0};
  std::atomic<qint64> Dropped{0};
  std::atomic<qint64> Sent{0};

  // Guards Client, so that Post never queues a call for a client the destructor has already let
  // go.
  std::mutex PostLock;
  TMqttClient* Client = nullptr;  // null once the client is gone

  std::mutex WaitLock;
  std::condition_variable Wake;
  std::thread Thread;
  // Set by Run as its last step; the destructor waits on it with a time limit.
  std::promise<void> Finished;

  ~TShared() {
    if (Mosq) mosquitto_destroy(Mosq);
  }

  // Queues call to the client's thread, unless the client is gone.
  template <class Call>
  void Post(Call call) {
    // The call is queued to Receiver, which dies with the client; holding the lock keeps the
    // destructor from clearing Client between the check and the queueing.
    std::lock_guard lock(PostLock);
    if (!Client) return;
    TMqttClient* client = Client;
    QMetaObject::invokeMethod(
        &client->Receiver, [client, call] { call(*client); }, Qt::QueuedConnection);
  }
  void PostState(TLinkState state, const QString& reason = QString()) {
    Post([state, reason](TMqttClient& client) { client.SetState(state, reason); });
  }

  void Run();
  void WaitBeforeRetry(int& delayMs);

  static void Connect(mosquitto* mosq, void* shared, int rc);
  static void Disconnect(mosquitto*, void* shared, int rc);
  static void Published(mosquitto*, void* shared, int);
  static void Message(mosquitto*, void* shared, const mosquitto_message* message);
};

// A nonzero rc is the broker's refusal. Refused keeps Disconnect and Run from posting Down, so the
// refusal text stays shown. On success every filter is subscribed again, because the session is
// made clean. OnConnected runs on the client's thread after the state is set.
void TMqttClient::TShared::Connect(mosquitto* mosq, void* data, int rc) {
  auto* shared = static_cast<TShared*>(data);
  if (rc != 0) {
    shared->Refused = true;
    shared->PostState(TLinkState::Refused, QString::fromUtf8(mosquitto_connack_string(rc)));
    return;
  }
  for (const QString& filter : shared->Filters)
    mosquitto_subscribe(mosq, nullptr, filter.toUtf8().constData(), 0);
  shared->Refused = false;
  shared->WasConnected = true;
  // Nothing is in flight on a new connection; a count left over from the old one would block
  // publishing.
  shared->InFlight = 0;
  shared->Connected = true;
  shared->Post([](TMqttClient& client) {
    client.SetState(TLinkState::Connected, QString());
    if (client.OnConnected) client.OnConnected();
  });
}

// An rc of 0 is shown with the text of a lost connection. Nothing is posted while stopping or
// after a refusal, so those states stay shown.
void TMqttClient::TShared::Disconnect(mosquitto*, void* data, int rc) {
  auto* shared = static_cast<TShared*>(data);
  shared->Connected = false;
  // Messages queued for the lost connection are gone with it.
  shared->InFlight = 0;
  if (!shared->Stopping && !shared->Refused)
    shared->PostState(TLinkState::Down, ErrorText(rc == 0 ? MOSQ_ERR_CONN_LOST : rc, errno));
}

// Lowers InFlight without going below zero, since Connect and Disconnect may have reset it to 0
// while confirmations were still due.
void TMqttClient::TShared::Published(mosquitto*, void* data, int) {
  auto* shared = static_cast<TShared*>(data);
  int inFlight = shared->InFlight.load();
  while (inFlight > 0 && !shared->InFlight.compare_exchange_weak(inFlight, inFlight - 1)) {
  }
  ++shared->Sent;
}

void TMqttClient::TShared::Message(mosquitto*, void* data, const mosquitto_message* message) {
  auto* shared = static_cast<TShared*>(data);
  const QString topic = QString::fromUtf8(message->topic);
  // The payload is copied into a QByteArray before the call is queued, since the queued call runs
  // after this callback has returned.
  const QByteArray payload(static_cast<const char*>(message->payload), message->payloadlen);
  shared->Post([topic, payload](TMqttClient& client) {
    if (client.OnMessage) client.OnMessage(topic, payload);
  });
}

// Only the first attempt calls mosquitto_connect with host, port and keep-alive; later ones call
// mosquitto_reconnect, which reuses them.
void TMqttClient::TShared::Run() {
  const QByteArray host = Settings.Host.toUtf8();
  int delayMs = FirstRetryMs;
  bool first = true;
  PostState(TLinkState::Connecting);
  while (!Stopping) {
    // A retry keeps the last failure shown until it succeeds.
    Refused = false;
    int rc =
        first ? mosquitto_connect(Mosq, host.constData(), Settings.Port, Settings.KeepAliveSeconds)
              : mosquitto_reconnect(Mosq);
    // errno is read at once, before any other call can change it.
    const int connectError = errno;
    first = false;
    if (rc == MOSQ_ERR_SUCCESS) {
      while (!Stopping && rc == MOSQ_ERR_SUCCESS) rc = mosquitto_loop(Mosq, LoopWaitMs, 1);
      // A connection that got through resets the back-off, so a broker that drops after an hour is
      // retried after 1000 ms, not 10000.
      if (WasConnected.exchange(false)) delayMs = FirstRetryMs;
    } else if (!Stopping && !Refused) {
      PostState(TLinkState::Down, ErrorText(rc, connectError));
    }
    // A stop during the attempt skips the wait.
    if (Stopping) break;
    WaitBeforeRetry(delayMs);
  }
  Finished.set_value();
}

// The predicate is checked under WaitLock, where the destructor also sets Stopping, so a stop just
// before the wait still ends it at once.
void TMqttClient::TShared::WaitBeforeRetry(int& delayMs) {
  std::unique_lock lock(WaitLock);
  Wake.wait_for(lock, std::chrono::milliseconds(delayMs), [this] { return Stopping.load(); });
  delayMs = std::min(delayMs * 2, LastRetryMs);
}

TMqttClient::TMqttClient(TMqttSettings settings, QString clientId, QString willTopic,
                         QByteArray willPayload, QStringList filters)
    : Shared(std::make_shared<TShared>()) {
  InitLibrary();
  Shared->Settings = std::move(settings);
  Shared->ClientId = std::move(clientId);
  Shared->Filters = std::move(filters);
  Shared->Client = this;
  // The session is clean, and TShared is the data passed to every callback. If libmosquitto gives
  // no handle, the client stays Off and Start does nothing.
  Shared->Mosq = mosquitto_new(Shared->ClientId.toUtf8().constData(), true, Shared.get());
  mosquitto* mosq = Shared->Mosq;
  if (!mosq) return;
  // Tells libmosquitto that the application runs the loop on a thread of its own.
  mosquitto_threaded_set(mosq, true);
  mosquitto_connect_callback_set(mosq, &TShared::Connect);
  mosquitto_disconnect_callback_set(mosq, &TShared::Disconnect);
  mosquitto_publish_callback_set(mosq, &TShared::Published);
  // Only a client with filters gets the message callback.
  if (!Shared->Filters.isEmpty()) mosquitto_message_callback_set(mosq, &TShared::Message);
  const TMqttSettings& s = Shared->Settings;
  if (!s.User.isEmpty())
    mosquitto_username_pw_set(mosq, s.User.toUtf8().constData(),
                              s.Password.isEmpty() ? nullptr : s.Password.toUtf8().constData());
  if (s.Tls())
    mosquitto_tls_set(mosq, s.CAFile.toLocal8Bit().constData(), nullptr, nullptr, nullptr, nullptr);
  if (!willTopic.isEmpty()) {
    const QByteArray topic = willTopic.toUtf8();
    // The will is sent with QoS 1 and retained, so a board that starts later still sees the panel
    // offline.
    mosquitto_will_set(mosq, topic.constData(), int(willPayload.size()), willPayload.constData(), 1,
                       true);
  }
}

TMqttClient::~TMqttClient() {
  {
    std::lock_guard lock(Shared->PostLock);
    // From here on no new call is queued for this client; calls already queued die with Receiver.
    Shared->Client = nullptr;
  }
  if (!Shared->Thread.joinable()) return;
  {
    std::lock_guard lock(Shared->WaitLock);
    Shared->Stopping = true;
  }
  Shared->Wake.notify_all();
  // Makes mosquitto_loop return, so Run sees Stopping.
  mosquitto_disconnect(Shared->Mosq);
  // A connect to a host that does not answer can take long: the thread
  // then ends by itself later and frees what it uses.
  if (Shared->Finished.get_future().wait_for(StopWait) == std::future_status::ready)
    Shared->Thread.join();
  else
    Shared->Thread.detach();
}

void TMqttClient::Start() {
  if (!Shared->Mosq || Shared->Thread.joinable()) return;
  // The thread keeps its own copy of the shared pointer, so TShared outlives a client whose thread
  // was detached.
  Shared->Thread = std::thread([shared = Shared] { shared->Run(); });
}

bool TMqttClient::Publish(const QString& topic, const QByteArray& payload, bool retain) {
  TShared& shared = *Shared;
  // A message counts as in flight until Published confirms it. With 64 still unconfirmed, the 65th
  // is dropped.
  if (!shared.Connected || shared.InFlight >= MaxInFlight) {
    ++shared.Dropped;
    return false;
  }
  // Counted before the call, so Published never confirms a message that has not been counted yet.
  ++shared.InFlight;
  const int rc = mosquitto_publish(shared.Mosq, nullptr, topic.toUtf8().constData(),
                                   int(payload.size()), payload.constData(), 0, retain);
  if (rc != MOSQ_ERR_SUCCESS) {
    --shared.InFlight;
    ++shared.Dropped;
    return false;
  }
  return true;
}

QString TMqttClient::StateText() const {
  const QString where = Settings().Where();
  switch (State) {
    case TLinkState::Off:
      return QStringLiteral("not started");
    case TLinkState::Connecting:
      return QStringLiteral("connecting to %1").arg(where);
    case TLinkState::Connected:
      return QStringLiteral("connected to %1").arg(where);
    case TLinkState::Refused:
      return QStringLiteral("%1 refused the connection: %2").arg(where, Reason);
    case TLinkState::Down:
      return QStringLiteral("%1 not reachable (%2), retrying").arg(where, Reason);
  }
  return QString();
}

qint64 TMqttClient::Dropped() const {
  return Shared->Dropped;
}
qint64 TMqttClient::Sent() const {
  return Shared->Sent;
}
const TMqttSettings& TMqttClient::Settings() const {
  return Shared->Settings;
}

// Repeating the same state and reason raises no OnStateChange.
void TMqttClient::SetState(TLinkState state, const QString& reason) {
  if (state == State && reason == Reason) return;
  State = state;
  Reason = reason;
  if (OnStateChange) OnStateChange();
}
