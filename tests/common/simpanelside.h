/*
 * Sets up the panel side of a link over a real serial port: a TSerialComPort, a TCNC on it and a
 * TGCodeSender wired to that link, with the status poll started. Ready is true once the controller
 * has given its version, reports Idle and has no pending commands.
 */
#pragma once

#include <QFile>
#include <QTemporaryDir>
#include <memory>

#include "cnc.h"
#include "gcodesender.h"
#include "serialcomport.h"

// The link and a wired sender on a port, with the status poll running.
struct TPanelSide {
  explicit TPanelSide(const QString& port) {
    TComPortSettings settings;
    settings.Port = port;
    Port = std::make_unique<TSerialComPort>(settings);
    // Port is declared before CNC, so it is destroyed after the link that uses it.
    CNC = std::make_unique<TCNC>(Port.get());
    CNC->LoadSettingDescriptions(QStringLiteral("grbl_settings.txt"));
    Sender.CNC = CNC.get();
    Sender.ConnectLink();
    Sender.OnSenderStatusChange = [this] { Statuses << Sender.Status; };
    Sender.StatusTimer.start();
  }
  bool Ready() const {
    return !CNC->Version.isEmpty() && CNC->State == QLatin1String("Idle") &&
           CNC->PendingCommands.empty();
  }
  void Load(const QByteArray& program) {
    QFile file(Dir.filePath(QStringLiteral("program.nc")));
    if (file.open(QIODevice::WriteOnly)) file.write(program);
    // Closing first puts every byte on disk before the sender reads the file.
    file.close();
    Sender.LoadProgram(file.fileName());
  }
  int Count(const QString& part) const { return int(Sender.Messages.All().filter(part).size()); }

  QTemporaryDir Dir;
  std::unique_ptr<TSerialComPort> Port;
  std::unique_ptr<TCNC> CNC;
  TGCodeSender Sender;
  QList<TGCodeSenderStatus> Statuses;
};
