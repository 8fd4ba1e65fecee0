#pragma once

#include <QByteArray>
#include <QStringList>

#include "cnc.h"
#include "fakecomport.h"
#include "gcodesender.h"

// The link on a memory port with a sender, after the controller's greeting,
// its version, the settings given (lines "$N=V") and an idle report; nothing
// written or pending. Only settings 25, 30 and 31 are described.
struct TManualRig {
  TFakeComPort Port;
  TCNC CNC{&Port};
  TGCodeSender Sender;

  explicit TManualRig(const QStringList& settings = {"$25=500.000", "$30=1000", "$31=0"}) {
    for (const char* description :
         {"25|Homing seek rate|mm/min||", "30|Maximum spindle speed|RPM||",
          "31|Minimum spindle speed|RPM||"})
      CNC.Settings.emplace_back(QString::fromLatin1(description));
    Sender.CNC = &CNC;
    Sender.ConnectLink();
    Port.Receive("\r\nGrbl 1.1h ['$' for help]\r\n[VER:1.1h.20190825:]\r\n");
    for (const QString& setting : settings) Port.Receive(setting.toLatin1() + "\r\n");
    Report("<Idle|MPos:0.000,0.000,0.000|FS:0,0>");
    CNC.PendingCommands.clear();
    Port.Written.clear();
  }

  void Report(const QString& report) { Port.Receive(report.toLatin1() + "\r\n"); }
  QByteArray Take() { return std::exchange(Port.Written, {}); }
};
