#pragma once

#include <QByteArray>
#include <QString>
#include <QTimer>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "mqttclient.h"

class TCNC;
class TGCodeSender;

// Publishes the panel's state under velmora/<machine>/ (MachineTopics). It
// only reads the link's machine state and the sender's progress, sampled
// every SampleMs, and publishes a topic only when its value changed: at
// most four messages a second per topic however fast the controller
// reports. Every value is retained; the broker marks the panel "offline"
// when it vanishes (last will). It subscribes to nothing, so nothing a
// broker sends reaches the panel.
class TStatePublisher {
 public:
  // Starts at once; the client connects in the background.
  TStatePublisher(const TMqttSettings& settings, const TCNC& cnc, const TGCodeSender& sender);
  ~TStatePublisher();

  static constexpr int SampleMs = 250;

  // The seconds left of the run, once some part of the panel can tell
  // them. While this is unset or answers nothing, no estimate is published
  // (and one published before is cleared).
  std::function<std::optional<qint64>()> EstimateSecondsLeft;

  // Every topic's value now: (leaf under velmora/<machine>/, payload).
  std::vector<std::pair<QString, QByteArray>> Snapshot();
  // Publishes what changed since it was last published.
  void Sample();

  const QString Machine;
  TMqttClient Client;

 private:
  QString AlarmText();

  const TCNC& CNC;
  const TGCodeSender& Sender;
  QTimer SampleTimer;
  std::map<QString, QByteArray> Published;  // what the broker holds, as far as known
  qsizetype MessagesSeen = 0;
  QString NewestAlarm;
};
