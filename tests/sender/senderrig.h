#pragma once

#include <QByteArray>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

#include "cnc.h"
#include "comport.h"
#include "gcodesender.h"
#include "mlt.h"

// A serial port in memory: Receive() hands characters to the link as the
// real port's receive event does; what the link writes collects in Written.
class TMemoryPort : public TComPort {
 public:
  bool Open() override { return IsOpen = true; }
  void Close() override { IsOpen = false; }
  bool Connected() const override { return IsOpen; }
  QString Name() const override { return QStringLiteral("memory0"); }
  bool Write(const QByteArray& data) override {
    if (!IsOpen) return false;
    Written += data;
    return true;
  }
  QByteArray ReadAll() override {
    QByteArray data;
    data.swap(Incoming);
    return data;
  }
  qint64 BytesWaiting() const override { return Incoming.size(); }

  void Receive(const QByteArray& data) {
    Incoming += data;
    if (OnRxChar) OnRxChar();
  }
  void Lose(const QString& reason) {
    IsOpen = false;
    if (OnPortLost) OnPortLost(reason);
  }
  // Command lines written since the last TakeWritten, without line feeds;
  // real-time bytes appear inside them as they were written.
  QStringList TakeLines() {
    QStringList lines = QString::fromLatin1(Written).split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    Written.clear();
    return lines;
  }

  QByteArray Incoming;
  QByteArray Written;
  bool IsOpen = false;
};

// The real link on a memory port with a sender wired to it, after the
// controller's greeting, its version line and an idle status report.
struct TSenderRig {
  TMemoryPort Port;
  TCNC CNC{&Port};
  TGCodeSender Sender;
  QTemporaryDir Dir;
  QStringList StatusChanges;  // status after every OnSenderStatusChange

  TSenderRig() {
    Sender.CNC = &CNC;
    Sender.ConnectLink();
    Sender.OnSenderStatusChange = [this] { StatusChanges << StatusName(Sender.Status); };
    Port.Receive("\r\nGrbl 1.1h ['$' for help]\r\n[VER:1.1h.20190825:]\r\n");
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
