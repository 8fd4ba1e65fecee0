#pragma once

#include <QElapsedTimer>
#include <QList>

#include "machinetopics.h"
#include "mqttclient.h"

// A subscriber to every machine's topics that keeps what arrived, in order,
// with the time it arrived.
struct TTopicLog {
  struct TEntry {
    qint64 AtMs;
    QString Topic;
    QByteArray Payload;
  };

  // Client is declared after Clock and Entries, so both exist before the client is built; the
  // clock runs and the handler is set before Start.
  explicit TTopicLog(int brokerPort, const QString& user = QString(),
                     const QString& password = QString())
      : Client(Settings(brokerPort, user, password), QStringLiteral("topic-log"), QString(),
               QByteArray(), {MachineTopics::EveryMachine()}) {
    Clock.start();
    Client.OnMessage = [this](const QString& topic, const QByteArray& payload) {
      Entries.append({Clock.elapsed(), topic, payload});
    };
    Client.Start();
  }

  static TMqttSettings Settings(int port, const QString& user, const QString& password) {
    TMqttSettings settings;
    settings.Host = QStringLiteral("127.0.0.1");
    settings.Port = port;
    settings.User = user;
    settings.Password = password;
    return settings;
  }

  bool Connected() const { return Client.LinkState() == TMqttClient::TLinkState::Connected; }
  QByteArray Latest(const QString& machine, const QString& leaf) const {
    const QString topic = MachineTopics::Topic(machine, leaf);
    // Scans from the newest entry back; returns an empty array when the topic never arrived.
    for (qsizetype i = Entries.size() - 1; i >= 0; --i)
      if (Entries[i].Topic == topic) return Entries[i].Payload;
    return QByteArray();
  }
  QList<TEntry> Of(const QString& machine, const QString& leaf) const {
    const QString topic = MachineTopics::Topic(machine, leaf);
    QList<TEntry> found;
    for (const TEntry& entry : Entries)
      if (entry.Topic == topic) found.append(entry);
    return found;
  }
  QByteArrayList Payloads(const QString& machine, const QString& leaf) const {
    QByteArrayList payloads;
    for (const TEntry& entry : Of(machine, leaf)) payloads << entry.Payload;
    return payloads;
  }

  QElapsedTimer Clock;
  QList<TEntry> Entries;
  TMqttClient Client;
};
