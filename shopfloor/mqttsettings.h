#pragma once

#include <QByteArray>
#include <QString>

class TIniFile;

// Where and how to reach the MQTT broker: section [Mqtt] of velmora.ini.
// Publishing is off unless Host names a broker.
struct TMqttSettings {
  QString Host;
  int Port = 1883;  // 8883 by default when a CA file asks for TLS
  QString User;
  QString Password;  // never shown, never logged
  QString CAFile;    // TLS with the broker's certificate checked against it
  int KeepAliveSeconds = 10;
  // The panel's name under velmora/; the computer's host name by default.
  QString Machine;

  bool Configured() const { return !Host.isEmpty(); }
  bool Tls() const { return !CAFile.isEmpty(); }
  // "user@host:port (TLS)": what the screens may show; no password.
  QString Where() const;

  static TMqttSettings Read(const TIniFile& ini);
  static inline const QString Section = QStringLiteral("Mqtt");
};
