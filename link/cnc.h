#pragma once

#include <QByteArray>
#include <QString>
#include <QTimer>
#include <deque>
#include <functional>
#include <vector>

#include "cncsetting.h"
#include "grblprotocol.h"
#include "statusrequests.h"
#include "textutil.h"

class TComPort;

struct TPendingCommand {
  QString Command;
  QString Tag;
  // The program run the command belongs to (the sender's numbering); 0 for
  // a command of no run.
  quint32 Run = 0;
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

  static constexpr int CommandBudget = Grbl::CommandBudget;
  static constexpr int RxBufferLimit = 4096;
  // A board that does not reset when the port opens never greets: this long
  // after opening without a greeting, one status request is sent, and the
  // status report that answers it stands for the greeting.
  static constexpr int GreetingWaitMs = 3000;
  // After a lost connection the same port is opened again this often,
  // quietly, until it opens.
  static constexpr int ReopenIntervalMs = 1000;

  TComPort* Port = nullptr;
  bool Ready = false;
  QByteArray RxBuffer;
  qsizetype RxHandled = 0;  // RxBuffer's bytes whose lines were taken in
  std::deque<TPendingCommand> PendingCommands;
  quint8 SettingsPhase = 0;
  QString Version;
  QString MachineName;
  QString Options;
  // The build options have been reported ("[OPT:letters,blocks,bytes]").
  bool OptionsKnown() const { return Options.startsWith(QLatin1String("OPT:")); }
  // The option letters hold letter ('M': mist coolant); false while unknown.
  bool HasOption(QChar letter) const;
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
  // The lost port opened again: the link has started over as at start-up
  // and waits for the controller's greeting.
  std::function<void()> OnPortReopened;
  // The controller answered (greeting or status report) on a reopened port.
  std::function<void()> OnControllerBack;
  // Every complete line of one read from the port has been handled. Work
  // that answers lead to (the next lines to send) waits for this, so that
  // an answer later in the same read (an error after an "ok") is known
  // before anything more is written.
  std::function<void()> OnInputHandled;
  // A write failed while the port stays open (after OnLinkProblem). lineCut:
  // the port took the first part of a command line, which now waits in the
  // controller; no line is written until the controller has greeted again
  // (a reset drops the part). A command whose write failed is not queued.
  std::function<void(const QString& problem, bool lineCut)> OnWriteFault;
  // A status report's buffer field ("Bf:", with $10 bit 1) shows more bytes
  // waiting in the controller's receive buffer than the panel has sent
  // without an answer: an answer was taken that was none, and the panel's
  // count of room is wrong. Raised once until the counts agree again.
  std::function<void(const QString& problem)> OnCountMismatch;

  bool Connected() const;
  bool ConnectionLost = false;
  // Part of a line went out; lines wait for the controller's next greeting.
  bool LineCut = false;
  // Lines wait for the controller's greeting: the soft-reset byte went out
  // (the controller drops what reaches it while it starts again), or a
  // reset is about to (HoldLinesUntilGreeting).
  bool HeldUntilGreeting = false;
  bool LinesHeldBack() const { return LineCut || HeldUntilGreeting; }
  // A reset's greeting was received but waits behind a handler of an
  // earlier line (a dialog is open): the controller has dropped what it
  // had, and a line written now would run after the reset with no entry
  // left for it once the greeting is handled. No line is written meanwhile.
  bool GreetingUnread() const;
  // The caller will reset the controller: lines written now would be lost.
  void HoldLinesUntilGreeting() { HeldUntilGreeting = true; }
  // The reset will not come after all.
  void ReleaseLines() { HeldUntilGreeting = false; }
  // Started when the port opens; its tick sends the one status request.
  QTimer GreetingTimer;
  // Runs while the connection is lost; its tick is TryReopen.
  QTimer ReopenTimer;
  // Opens the lost port again; when it opens, the link starts over: nothing
  // pending, no state, settings and version asked for again after the
  // greeting. Waits while lines of the lost connection are still handled.
  void TryReopen();
  // Received data waits in the port because a handler of an earlier line
  // has not returned (a dialog is open).
  bool InputHeldBack() const;
  // A read from the port is being handled (its lines, then OnInputHandled).
  bool HandlingInput() const { return InReceive; }
  // Until Start(), what the controller sends waits in the port and nothing
  // is written: the owner has not finished starting up.
  void WaitForStart();
  void Start();
  bool Started() const { return !StartPending; }

  // ---- Evidence of the machine's state
  // Monotonic milliseconds; tests may put a manual clock here.
  std::function<qint64()> Clock;
  // The moment now: ReportAfter(mark) is true once a report made after
  // everything written before the mark has come in (the status poll asks
  // for it, or the caller at once).
  TStatusRequests::TMark MarkReports();
  bool ReportAfter(const TStatusRequests::TMark& mark) const {
    return StatusRequests.ReportAfter(mark);
  }
  // The newest status report came after the newest answer ("ok", "error:")
  // and after the newest reset (0x18 written, or a greeting): it was made
  // after every answered line had been taken in.
  bool ReportSinceLastAnswer() const { return StatusRequests.ReportCount() > ReportsAtLastAnswer; }
  // The entry whose answer is being handled (inside OnOk, OnError, OnAlarm);
  // null at any other time.
  const TPendingCommand* AnswerBeingHandled() const {
    return AnswerInHand ? &AnsweredEntry : nullptr;
  }
  // The last "ALARM:" line the controller sent, whether or not it answered
  // a command; cleared by its greeting.
  QString LastAlarm;

  void SendLine(const QString& line);
  void SendRealtime(const QByteArray& command);
  void SendRealtime(char command) { SendRealtime(QByteArray(1, command)); }
  // Queues and writes a command line. False, with nothing queued, when the
  // budget refuses it, when the port is closed or lost, while lines are held
  // back, or when the write fails. Before the greeting the entry is queued
  // without being written.
  bool SendCommand(const QString& line, const QString& tag, quint32 run = 0);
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
  // Once the last one is answered, "$$" (tagged "#settings") asks for what
  // the controller really holds, so a refused value goes back to its stored
  // one.
  void WriteSettings();
  // "$110 X maximum rate" for the tag "#setting$110" of a setting write;
  // empty for any other tag.
  QString SettingOfTag(const QString& tag) const;
  // Setting lines of the last WriteSettings not yet written.
  size_t SettingWritesWaiting() const { return SettingWrites.size(); }

  int StateIndex() const;
  // The work position with the newest work offset: a report that carries
  // both "MPos:" and a changed "WCO:" derives WorkPos from the previous
  // offset, this does not.
  TAxisTriple CurrentWorkPos() const;
  bool MachinePosReported = false;  // the last report gave "MPos:" (else "WPos:")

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
  // The controller's state word is now state (events when it changed).
  void TakeState(QStringView state);
  void ReportsBeforeReset();
  void FrameReceived(const QByteArray& chunk);
  void HandleReceivedLine(const QString& line);
  void PortLost(const QString& reason);
  void StartOver();
  void ControllerAnswered();
  void SendNextSettingWrite();
  void DropSettingWrites(const QString& why);
  // Writes data; false when the port did not take all of it. A failure while
  // the port stays open is described in fault; a line the port took in part
  // holds back every later line (LineCut).
  struct TWriteFault {
    QString Problem;  // empty: the write worked, or the port is gone
    bool LineCut = false;
  };
  bool Write(const QByteArray& data, const QString& shown, bool isLine, TWriteFault& fault);
  bool WriteLine(const QString& line, TWriteFault& fault);
  void WriteFailed(const TWriteFault& fault);
  void ProbeForController();
  void AnswerTaken();
  void TakeAnswered();  // the oldest entry leaves the queue as AnsweredEntry
  void ReportProblem(const QString& problem);
  // Empties the setting writes still to send; answers the message that
  // names them and why (empty when there were none).
  QString TakeUnsentSettingWrites(const QString& why);
  // The bytes of the queued lines, each with its line feed, that the
  // controller has not answered yet.
  int UnansweredBytes() const;
  void CheckReceiveCount(QStringView bufferField);
  bool CountMismatch = false;
  void ReportOverlong(const QByteArray& start);

  std::deque<TPendingCommand> SettingWrites;
  bool SettingsRecheckDue = false;  // "$$" follows the last setting write's answer
  bool InReceive = false;           // a receive event is being handled
  bool ReceiveWaiting = false;      // data arrived while it was
  int ReceiveLoopLevel = 0;         // event loops running when it began
  bool DiscardingOverlong = false;  // dropping an overlong line up to its line feed
  bool AwaitingReturn = false;      // the port was reopened; the controller has not answered yet
  bool StartPending = false;        // WaitForStart() until Start()
  TStatusRequests StatusRequests;
  quint64 ReportsAtLastAnswer = 0;
  TPendingCommand AnsweredEntry;
  bool AnswerInHand = false;
  // Raises an answer event with AnsweredEntry in hand.
  void RaiseAnswer(const std::function<void(const QString&, const QString&)>& event,
                   const QString& line);
};
