#pragma once

#include <QByteArray>
#include <QStringList>

#include "cnc.h"
#include "comport.h"

// A port in memory: Receive() puts characters in and raises the receive event
// as the real port does; what the link writes is collected in Written.
class TFakeComPort : public TComPort {
 public:
  bool Open() override {
    ++Opens;
    IsOpen = CanOpen;
    return IsOpen;
  }
  void Close() override { IsOpen = false; }
  bool Connected() const override { return IsOpen; }
  QString Name() const override { return PortName; }
  qint64 Write(const QByteArray& data) override {
    if (!IsOpen || FailWrites) return 0;
    if (TakeAtMost >= 0 && data.size() > TakeAtMost) {
      // The device takes the first bytes, then times out.
      Written += data.left(TakeAtMost);
      const qint64 taken = TakeAtMost;
      TakeAtMost = -1;
      return taken;
    }
    Written += data;
    return data.size();
  }
  QByteArray ReadAll() override {
    QByteArray data;
    data.swap(Incoming);
    return data;
  }
  qint64 BytesWaiting() const override { return Incoming.size(); }
  QByteArray Peek() const override { return Incoming; }
  QString ErrorText() const override {
    return FailWrites ? QStringLiteral("device busy") : QString();
  }

  void Receive(const QByteArray& data) {
    Incoming += data;
    if (OnRxChar) OnRxChar();
  }
  void Lose(const QString& reason) {
    IsOpen = false;
    if (OnPortLost) OnPortLost(reason);
  }
  // The written command lines, without their line feeds; real-time bytes
  // appear inside them as they were written.
  QStringList WrittenLines() const {
    QStringList lines = QString::fromLatin1(Written).split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
  }
  // The same, and forget them.
  QStringList TakeLines() {
    const QStringList lines = WrittenLines();
    Written.clear();
    return lines;
  }

  QByteArray Incoming;
  QByteArray Written;
  QString PortName = QStringLiteral("fake0");
  bool IsOpen = false;
  bool CanOpen = true;
  bool FailWrites = false;
  qint64 TakeAtMost = -1;  // >= 0: the next longer write stops after that many bytes
  int Opens = 0;
};

// Records every event of a link as one text each, in the order raised:
// "Ok:tag:line", "Line:line", "StateShown", ...
inline void RecordEvents(TCNC& cnc, QStringList& events) {
  cnc.OnSent = [&events](const QString& text) { events << QStringLiteral("Sent:") + text; };
  cnc.OnLine = [&events](const QString& line) { events << QStringLiteral("Line:") + line; };
  cnc.OnOk = [&events](const QString& tag, const QString& line) {
    events << QStringLiteral("Ok:%1:%2").arg(tag, line);
  };
  cnc.OnStatusReport = [&events](const QString& report) {
    events << QStringLiteral("StatusReport:") + report;
  };
  cnc.OnStateChanged = [&events] { events << QStringLiteral("StateChanged"); };
  cnc.OnStateShown = [&events] { events << QStringLiteral("StateShown"); };
  cnc.OnError = [&events](const QString& tag, const QString& line) {
    events << QStringLiteral("Error:%1:%2").arg(tag, line);
  };
  cnc.OnAlarm = [&events](const QString& tag, const QString& line) {
    events << QStringLiteral("Alarm:%1:%2").arg(tag, line);
  };
  cnc.OnMessage = [&events](const QString& line) { events << QStringLiteral("Message:") + line; };
  cnc.OnConnectionLost = [&events](const QString& reason) {
    events << QStringLiteral("ConnectionLost:") + reason;
  };
  cnc.OnLinkProblem = [&events](const QString& problem) {
    events << QStringLiteral("Problem:") + problem;
  };
  cnc.OnPortReopened = [&events] { events << QStringLiteral("PortReopened"); };
  cnc.OnControllerBack = [&events] { events << QStringLiteral("ControllerBack"); };
  cnc.OnWriteFault = [&events](const QString&, bool lineCut) {
    events << (lineCut ? QStringLiteral("WriteFault:cut") : QStringLiteral("WriteFault"));
  };
  cnc.OnCountMismatch = [&events](const QString&) { events << QStringLiteral("CountMismatch"); };
}
