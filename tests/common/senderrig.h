#pragma once

#include <QByteArray>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

#include "gcodesender.h"
#include "linkrig.h"
#include "mlt.h"

// The link on a memory port (TLinkRig) with a sender wired to it, after the
// controller's greeting, its version line and an idle status report.
struct TSenderRig : TLinkRig {
  TGCodeSender Sender;
  QTemporaryDir Dir;
  QStringList StatusChanges;  // status after every OnSenderStatusChange

  TSenderRig() {
    Sender.CNC = &CNC;
    Sender.ConnectLink();
    Sender.OnSenderStatusChange = [this] { StatusChanges << StatusName(Sender.Status); };
    Greet();
    Report("Idle");
    Port.Written.clear();
    Sender.ErrorCatalog = MakeCatalog("errors.txt", "Code|Text\n20|Unsupported command\n");
    Sender.AlarmCatalog = MakeCatalog("alarms.txt", "Code|Text\n1|Hard limit\n");
  }

  std::unique_ptr<TMLT> MakeCatalog(const QString& name, const QByteArray& text) {
    const QString path = Dir.filePath(name);
    WriteFile(path, text);
    auto catalog = std::make_unique<TMLT>(path);
    catalog->Column = 1;
    return catalog;
  }

  static void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write(bytes);
  }

  // Loads a program given as lines joined with LF.
  void Load(const QByteArray& program) {
    const QString path = Dir.filePath(QStringLiteral("program.nc"));
    WriteFile(path, program);
    Sender.LoadProgram(path);
  }

  void Report(const char* state) {
    Port.Receive(QByteArray("<") + state + "|MPos:0.000,0.000,0.000|FS:0,0>\r\n");
  }
  void Ok(int count = 1) {
    for (int i = 0; i < count; ++i) Port.Receive("ok\r\n");
  }
  QStringList Responses() const {
    QStringList responses;
    for (const TGCodeLine& line : Sender.Lines) responses << line.Response();
    return responses;
  }

  static QString StatusName(TGCodeSenderStatus status) {
    static const char* const names[] = {"gcsIdle",       "gcsRun",   "gcsHold",
                                        "gcsToolChange", "gcsStop",  "gcsFinish",
                                        "gcsHome",       "gcsAlarm", "gcsReset"};
    return QString::fromLatin1(names[status]);
  }
};

// A tool of the table named after its ID ("T1 name"), offsets in mm.
inline TCNCToolPtr MakeTool(const QString& id, double x, double y, double z) {
  auto tool = std::make_shared<TCNCTool>();
  tool->ID = id;
  tool->Name = id + QStringLiteral(" name");
  tool->Offset = {x, y, z};
  return tool;
}
