#pragma once

#include <QByteArray>
#include <QString>
#include <deque>
#include <functional>
#include <vector>

#include "cncsetting.h"
#include "textutil.h"

class TComPort;

struct TPendingCommand {
  QString Command;
  QString Tag;
};

// The one object that talks to the controller: frames received characters
// into lines, classifies them, raises one event per kind of line, and keeps
// the queue of commands that wait for their answer.
class TCNC {
 public:
  // Remembers the port and opens it (closing it first when open). When the
  // port cannot be opened the link exists all the same with a closed port.
  // The port is not owned and must outlive the link.
  explicit TCNC(TComPort* port);
  ~TCNC();
  TCNC(const TCNC&) = delete;
  TCNC& operator=(const TCNC&) = delete;

  static constexpr int CommandBudget = 126;
  static constexpr int RxBufferLimit = 4096;

  TComPort* Port = nullptr;
  bool Ready = false;
  QByteArray RxBuffer;
  std::deque<TPendingCommand> PendingCommands;
  quint8 SettingsPhase = 0;
  QString Version;
  QString MachineName;
  QString Options;
  std::vector<TCNCSetting> Settings;

  // Machine state from the status reports.
  QString State;
  TAxisTriple MachinePos;
  TAxisTriple WorkPos;
  TAxisTriple WorkOffset;
  double FeedRate = 0;
  double SpindleSpeed = 0;
  TAxisTriple Overrides;
  quint8 SpindleDirection = 0;  // 0 off, 1 clockwise, 2 counter-clockwise
  bool Flood = false;
  bool Mist = false;
  bool PinX = false, PinY = false, PinZ = false, PinProbe = false;
  bool PinDoor = false, PinHold = false, PinReset = false, PinCycleStart = false;

  // Events, in order of declaration.
  std::function<void(const QString& text)> OnSent;
  std::function<void(const QString& line)> OnLine;
  std::function<void(const QString& tag, const QString& line)> OnOk;
  std::function<void(const QString& report)> OnStatusReport;
  std::function<void()> OnStateChanged;
  std::function<void()> OnStateShown;
  std::function<void(const QString& tag, const QString& line)> OnError;
  std::function<void(const QString& tag, const QString& line)> OnAlarm;
  std::function<void(const QString& line)> OnMessage;
  // Raised once when the port fails while open; the port is closed then and
  // nothing more is written.
  std::function<void(const QString& reason)> OnConnectionLost;
  // A received line that could not be taken in (a malformed number, an
  // overlong line without a line feed, an error thrown by a handler), or a
  // write the port refused while still open; the text says what and where.
  std::function<void(const QString& problem)> OnLinkProblem;

  bool Connected() const;
  bool ConnectionLost = false;

  void SendLine(const QString& line);
  void SendRealtime(const QByteArray& command);
  void SendRealtime(char command) { SendRealtime(QByteArray(1, command)); }
  bool SendCommand(const QString& line, const QString& tag);
  // Sum over pending entries of command + tag + 3 characters.
  int PendingLength() const;

  void RequestSettings();
  void RequestBuildInfo();

  // Settings model. LoadSettingDescriptions throws TFileError naming the file.
  void LoadSettingDescriptions(const QString& fileName);
  void ApplySettingLine(const QString& line);
  bool AllSettingsKnown() const;
  QString GetSettingValue(const QString& number) const;
  // Writes every setting as $N=V. The controller stores each one in EEPROM
  // and may miss characters meanwhile, so the lines go one at a time, each
  // as a queued command tagged "#setting$N" sent after the previous answer.
  void WriteSettings();
  // Setting lines of the last WriteSettings not yet written.
  size_t SettingWritesWaiting() const { return SettingWrites.size(); }

  int StateIndex() const;

  // Receive path; ComPortRxChar is bound to the port's receive event. A
  // receive event that comes while one is being handled (a handler runs a
  // nested event loop) leaves its data in the port until the first returns.
  // ProcessLine reports a malformed status report through OnLinkProblem;
  // ParseStatusReport itself throws TConversionError.
  void ComPortRxChar();
  void ProcessLine(const QString& line);
  void ParseStatusReport(const QString& line);

 private:
  void DoOk(const QString& line);
  void DoError(const QString& line);
  void DoAlarm(const QString& line);
  void FrameReceived(const QByteArray& chunk);
  void HandleReceivedLine(const QString& line);
  void PortLost(const QString& reason);
  void SendNextSettingWrite();
  bool Write(const QByteArray& data, const QString& shown);
  void ReportProblem(const QString& problem);
  void ReportOverlong(const QByteArray& start);

  std::deque<TPendingCommand> SettingWrites;
  bool InReceive = false;           // a receive event is being handled
  bool ReceiveWaiting = false;      // data arrived while it was
  bool DiscardingOverlong = false;  // dropping an overlong line up to its line feed
};
