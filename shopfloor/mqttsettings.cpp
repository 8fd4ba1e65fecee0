/*
 * Reads the broker settings from the [Mqtt] section of an ini file, and formats where they point
 * for display.
 */
#include "mqttsettings.h"

#include <QSysInfo>

#include "inifile.h"
#include "machinetopics.h"

QString TMqttSettings::Where() const {
  // With User empty the text is just host:port, such as broker:1883.
  QString where = User.isEmpty() ? QString() : User + u'@';
  where += QStringLiteral("%1:%2").arg(Host).arg(Port);
  if (Tls()) where += QStringLiteral(" (TLS)");
  return where;
}

TMqttSettings TMqttSettings::Read(const TIniFile& ini) {
  TMqttSettings settings;
  settings.Host = ini.ReadString(Section, QStringLiteral("Host"), QString());
  settings.User = ini.ReadString(Section, QStringLiteral("User"), QString());
  settings.Password = ini.ReadString(Section, QStringLiteral("Password"), QString());
  settings.CAFile = ini.ReadString(Section, QStringLiteral("CAFile"), QString());
  // CAFile is read before the port because it chooses the default. A port of 0 or 70000 with a CA
  // file becomes 8883.
  const int port = ini.ReadInteger(Section, QStringLiteral("Port"), settings.Tls() ? 8883 : 1883);
  settings.Port = port > 0 && port < 65536 ? port : (settings.Tls() ? 8883 : 1883);
  const QString machine = ini.ReadString(Section, QStringLiteral("Machine"), QString());
  settings.Machine =
      MachineTopics::MachineName(machine.isEmpty() ? QSysInfo::machineHostName() : machine);
  return settings;
}
