#pragma once

#include <QByteArray>
#include <QStringList>

#include "gcodesender.h"
#include "linkrig.h"

// The link on a memory port (TLinkRig) with a sender, after the
// controller's greeting, its version, the settings given (lines "$N=V") and
// an idle report; nothing written or pending. Only settings 25, 30 and 31
// are described.
struct TManualRig : TLinkRig {
  TGCodeSender Sender;

  explicit TManualRig(const QStringList& settings = {"$25=500.000", "$30=1000", "$31=0"}) {
    for (const char* description :
         {"25|Homing seek rate|mm/min||", "30|Maximum spindle speed|RPM||",
          "31|Minimum spindle speed|RPM||"})
      CNC.Settings.emplace_back(QString::fromLatin1(description));
    Sender.CNC = &CNC;
    Sender.ConnectLink();
    Greet();
    for (const QString& setting : settings) Port.Receive(setting.toLatin1() + "\r\n");
    Report("<Idle|MPos:0.000,0.000,0.000|FS:0,0>");
    CNC.PendingCommands.clear();
    Port.Written.clear();
  }

  void Report(const QString& report) { Port.Receive(report.toLatin1() + "\r\n"); }
};
