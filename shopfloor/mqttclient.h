#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "mqttsettings.h"

// A client of an MQTT broker (libmosquitto) that never makes its caller
// wait. The network runs on a thread of the client's own, which connects,
// keeps the connection and reconnects by itself (1 s, doubling up to 10 s).
// Publish only hands a message over: while the broker is not connected, or
// when MaxInFlight messages have not yet left, the message is dropped and
// counted, so a dead or slow broker costs the caller nothing and memory
// stays bounded. Events and received messages are raised on the thread
// that made the client (the user-interface thread).
class TMqttClient {
 public:
  enum class TLinkState { Off, Connecting, Connected, Refused, Down };

  // will: the topic and payload the broker publishes (retained) when the
  // client vanishes; an empty topic sets none. filters: subscribed to on
  // every connection; a publisher passes none and so receives nothing.
  TMqttClient(TMqttSettings settings, QString clientId, QString willTopic = QString(),
              QByteArray willPayload = QByteArray(), QStringList filters = QStringList());
  ~TMqttClient();
  TMqttClient(const TMqttClient&) = delete;
  TMqttClient& operator=(const TMqttClient&) = delete;

  static constexpr int MaxInFlight = 64;

  // Starts the network thread; returns at once.
  void Start();
  // True when the message was handed over; false when it was dropped.
  bool Publish(const QString& topic, const QByteArray& payload, bool retain);

  TLinkState LinkState() const { return State; }
  // "connected to host:port", "refused the login (...) at host:port", ...
  QString StateText() const;
  qint64 Dropped() const;
  qint64 Sent() const;
  const TMqttSettings& Settings() const;

  // On the user-interface thread.
  std::function<void()> OnStateChange;
  // Each (re)connection: the moment to publish the retained values again.
  std::function<void()> OnConnected;
  std::function<void(const QString& topic, const QByteArray& payload)> OnMessage;

  struct TShared;  // what the network thread uses; outlives the client if it must

 private:
  void SetState(TLinkState state, const QString& reason);

  std::shared_ptr<TShared> Shared;
  QObject Receiver;  // calls from the network thread are queued to it
  TLinkState State = TLinkState::Off;
  QString Reason;
};
