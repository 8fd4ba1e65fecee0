#include "cnc.h"

#include <QElapsedTimer>
#include <QThread>
#include <exception>

#include "comport.h"
#include "fileerror.h"
#include "grblprotocol.h"
#include "monotonicclock.h"

namespace {

inline bool Has(const QString& text, QLatin1StringView part) {
  return text.contains(part);
}

// The received bytes of one line without its carriage returns; the usual
// single CR before the line feed is cut without a second pass.
QString LineText(const char* begin, const char* end) {
  if (end > begin && end[-1] == '\r') --end;
  QString line = QString::fromLatin1(begin, end - begin);
  if (line.contains(u'\r')) line.remove(u'\r');
  return line;
}

QString Beginning(const QByteArray& bytes) {
  constexpr int shown = 40;
  QString text = QString::fromLatin1(bytes.left(shown));
  text.remove(u'\r');
  return bytes.size() > shown ? text + QStringLiteral("...") : text;
}

}  // namespace

TCNC::TCNC(TComPort* port) : Port(port) {
  Clock = MonotonicMs;
  GreetingTimer.setSingleShot(true);
  GreetingTimer.setInterval(GreetingWaitMs);
  GreetingTimer.callOnTimeout([this] { ProbeForController(); });
  ReopenTimer.setInterval(ReopenIntervalMs);
  ReopenTimer.callOnTimeout([this] { TryReopen(); });
  if (!Port) return;
  if (Port->Connected()) Port->Close();
  Port->OnRxChar = [this] { ComPortRxChar(); };
  Port->OnPortLost = [this](const QString& reason) { PortLost(reason); };
  if (Port->Open()) GreetingTimer.start();
}

TCNC::~TCNC() {
  ReopenTimer.stop();
  if (!Port) return;
  Port->OnRxChar = nullptr;
  Port->OnPortLost = nullptr;
}

bool TCNC::Connected() const {
  return Port && Port->Connected();
}

// ---- Sending ----------------------------------------------------------------

bool TCNC::Write(const QByteArray& data, const QString& shown, bool isLine, TWriteFault& fault) {
  const qint64 taken = Port->Write(data);
  if (taken == data.size()) return true;
  // A port that failed for good reports that itself (OnConnectionLost).
  if (!Port->Connected()) return false;
  const QString why = Port->ErrorText();
  const QString because = why.isEmpty() ? QString() : QStringLiteral(": ") + why;
  if (isLine && taken > 0) {
    // The controller holds the first part and would join it to the next
    // line; only a reset drops it.
    LineCut = true;
    fault.LineCut = true;
    fault.Problem = QStringLiteral(
                        "Only %1 of the %2 bytes of \"%3\" were written to %4%5; no line is sent "
                        "until the controller has been reset")
                        .arg(taken)
                        .arg(data.size())
                        .arg(shown, Port->Name(), because);
  } else {
    fault.Problem =
        QStringLiteral("Writing \"%1\" to %2 failed%3").arg(shown, Port->Name(), because);
  }
  return false;
}

void TCNC::WriteFailed(const TWriteFault& fault) {
  if (fault.Problem.isEmpty()) return;
  ReportProblem(fault.Problem);
  if (OnWriteFault) OnWriteFault(fault.Problem, fault.LineCut);
}

bool TCNC::WriteLine(const QString& line, TWriteFault& fault) {
  QByteArray data = line.toLatin1();
  data.append('\n');
  if (!Write(data, line, true, fault)) return false;
  if (OnSent) OnSent(line + u'\n');
  return true;
}

void TCNC::SendLine(const QString& line) {
  if (!Connected() || !Ready || LinesHeldBack() || StartPending || GreetingUnread()) return;
  TWriteFault fault;
  if (!WriteLine(line, fault)) WriteFailed(fault);
}

void TCNC::SendRealtime(const QByteArray& command) {
  if (command.isEmpty() || !Connected() || !Ready || StartPending) return;
  const quint8 first = quint8(command[0]);
  const QString shown = first >= 0x80 ? QStringLiteral("x") + QString::number(first, 16).toUpper()
                                      : QString::fromLatin1(command);
  TWriteFault fault;
  if (!Write(command, shown, false, fault)) {
    WriteFailed(fault);
    return;
  }
  if (command == QByteArray(1, Grbl::StatusRequest)) {
    // Written while a handler waits in a nested event loop (a notice): its
    // report, and those before it, stay unread until the handler returns.
    if (InReceive) StatusRequests.InputHeld();
    StatusRequests.RequestWritten(Clock());
  }
  if (first == quint8(Grbl::SoftReset)) {
    HeldUntilGreeting = true;
    ReportsBeforeReset();
    DropSettingWrites(QStringLiteral("the controller is being reset"));
  }
  if (OnSent) OnSent(shown + u'\n');
}

int TCNC::PendingLength() const {
  int length = 0;
  for (const TPendingCommand& entry : PendingCommands)
    length += int(entry.Command.size() + entry.Tag.size()) + 3;
  return length;
}

bool TCNC::SendCommand(const QString& line, const QString& tag, quint32 run) {
  if (line.size() >= CommandBudget - PendingLength()) return false;
  // An entry that can never be written would take the answer of a later one.
  if (!Connected() || (Ready && (LinesHeldBack() || GreetingUnread())) || StartPending)
    return false;
  PendingCommands.push_back({line, tag, run});
  if (!Ready) return true;
  TWriteFault fault;
  if (!WriteLine(line, fault)) {
    // Nothing (or only part, which a reset will drop) reached the
    // controller: no answer will come for it.
    PendingCommands.pop_back();
    WriteFailed(fault);
    return false;
  }
  return true;
}

void TCNC::RequestSettings() {
  // With an entry of its own: its "ok" must not answer the line after it.
  if (State != Grbl::Run && State != Grbl::Jog)
    SendCommand(QStringLiteral("$$"), QStringLiteral("#settings"));
  SettingsPhase = 1;
}

void TCNC::RequestBuildInfo() {
  if (State != Grbl::Idle && State != Grbl::Alarm) return;
  for (const TPendingCommand& entry : PendingCommands)
    if (entry.Tag == QLatin1StringView("#buildinfo")) return;  // asked already
  SendCommand(QStringLiteral("$I"), QStringLiteral("#buildinfo"));
}

// Nothing but a status request: a controller that is there answers it even
// when it has not greeted, and nothing it could take as a line is sent.
void TCNC::ProbeForController() {
  if (Ready || !Connected() || StartPending) return;
  TWriteFault fault;
  if (!Write(QByteArray("?"), QStringLiteral("?"), false, fault)) {
    WriteFailed(fault);
    return;
  }
  StatusRequests.RequestWritten(Clock());
  if (OnSent) OnSent(QStringLiteral("?\n"));
}

void TCNC::WaitForStart() {
  StartPending = true;
}

void TCNC::Start() {
  if (!StartPending) return;
  StartPending = false;
  // What came meanwhile is taken in now, in order.
  if (Port && Port->Connected() && Port->BytesWaiting() > 0) ComPortRxChar();
}

TStatusRequests::TMark TCNC::MarkReports() {
  if (InputHeldBack()) StatusRequests.InputHeld();
  return StatusRequests.Mark(Clock());
}

// ---- Receiving --------------------------------------------------------------

// One receive event is handled to its end before the next: an event that comes
// while a handler waits in a nested event loop (a modal dialog) leaves its data
// in the port; it is handled, in order, once the outer handling returns.
void TCNC::ComPortRxChar() {
  if (InReceive || StartPending) {
    ReceiveWaiting = true;
    StatusRequests.InputHeld();
    return;
  }
  ReceiveWaiting = true;  // the event itself says characters are waiting
  InReceive = true;
  ReceiveLoopLevel = QThread::currentThread()->loopLevel();
  // Characters received before a port failure are still taken in.
  while (Port && (ReceiveWaiting || Port->BytesWaiting() > 0)) {
    ReceiveWaiting = false;
    StatusRequests.InputReadAgain(Clock());
    const QByteArray chunk = Port->ReadAll();
    if (chunk.isEmpty()) break;
    FrameReceived(chunk);
    if (OnInputHandled) OnInputHandled();
  }
  InReceive = false;
}

void TCNC::FrameReceived(const QByteArray& chunk) {
  RxBuffer.append(chunk);
  qsizetype start = 0;
  for (;;) {
    const qsizetype lineFeed = RxBuffer.indexOf('\n', start);
    if (lineFeed < 0) break;
    const qsizetype begin = start;
    start = lineFeed + 1;
    if (DiscardingOverlong) {  // the rest of a line already reported
      DiscardingOverlong = false;
      continue;
    }
    if (lineFeed - begin > RxBufferLimit) {
      ReportOverlong(RxBuffer.mid(begin, lineFeed - begin));
      continue;
    }
    const QString line = LineText(RxBuffer.constData() + begin, RxBuffer.constData() + lineFeed);
    RxHandled = start;
    if (!line.isEmpty()) HandleReceivedLine(line);
  }
  RxBuffer.remove(0, start);
  RxHandled = 0;

  if (RxBuffer.size() > RxBufferLimit) {
    if (!DiscardingOverlong) ReportOverlong(RxBuffer);
    DiscardingOverlong = true;
  }
  // Nothing of a dropped line is kept, however its bytes arrive.
  if (DiscardingOverlong) RxBuffer.clear();
}

// One text whether the line came whole or its start outgrew the buffer
// first: how the port cut the bytes must not change what the operator reads.
void TCNC::ReportOverlong(const QByteArray& start) {
  ReportProblem(
      QStringLiteral("A line of more than %1 characters from the controller was dropped: %2")
          .arg(RxBufferLimit)
          .arg(Beginning(start)));
}

// Nothing thrown while a line is handled may reach the event loop.
void TCNC::HandleReceivedLine(const QString& line) {
  try {
    ProcessLine(line);
  } catch (const std::exception& error) {
    ReportProblem(QStringLiteral("Line \"%1\" from the controller: %2")
                      .arg(line, QString::fromUtf8(error.what())));
  }
}

void TCNC::ProcessLine(const QString& line) {
  // An answer is the whole line: "tok", "[MSG:look]" or "broken" answer
  // nothing.
  if (line == QLatin1StringView("ok")) {
    DoOk(line);
    return;
  }
  if (line.contains(u'<') && line.contains(u'>')) {
    try {
      ParseStatusReport(line);
    } catch (const TConversionError& error) {
      ReportProblem(QStringLiteral("Status report \"%1\" from the controller was not taken in: %2")
                        .arg(line, QString::fromUtf8(error.what())));
      return;
    }
    // A controller that answers a status request is there, greeting or not.
    ControllerAnswered();
  }
  if (line.contains(u'$')) ApplySettingLine(line);
  if (Has(line, QLatin1StringView("error:"))) {
    DoError(line);
    return;
  }
  if (Has(line, QLatin1StringView("ALARM:"))) {
    LastAlarm = line;
    DoAlarm(line);
    // Every alarm leaves the firmware in Alarm; after a limit alarm no
    // report says so, as it answers nothing until it is reset.
    TakeState(QString(Grbl::Alarm));
    return;
  }
  if (Has(line, QLatin1StringView("Grbl"))) {
    // The controller (re)started: its buffers are empty.
    StatusRequests.Forget();
    ReportsBeforeReset();
    LastAlarm.clear();
    HeldUntilGreeting = false;
    LineCut = false;
    GreetingTimer.stop();
    DropSettingWrites(QStringLiteral("the controller was reset"));
    ControllerAnswered();
  }
  if (Has(line, QLatin1StringView("VER:"))) {
    Version = ExtractField(u':', line, 2);
    MachineName = ExtractField(u':', line, 3);
    MachineName.remove(u']');
  }
  if (Has(line, QLatin1StringView("OPT:"))) {
    Options = line;
    Options.remove(u'[');
    Options.remove(u']');
  }
  if (Has(line, QLatin1StringView("MSG:"))) {
    if (OnMessage) OnMessage(line);
    return;
  }
  if (OnLine) OnLine(line);
  if (SettingsPhase != 2 && AllSettingsKnown()) SettingsPhase = 2;
  if (Ready && SettingsPhase == 0) RequestSettings();
  if (Ready && SettingsPhase == 2 && Version.isEmpty()) RequestBuildInfo();
}

// The entry leaves the queue before the event, so its handler may send again.
void TCNC::DoOk(const QString& line) {
  if (PendingCommands.empty()) {
    // Nothing was sent that waits for it: it frees no room.
    ReportProblem(QStringLiteral(
        "An \"ok\" came from the controller with no command waiting for an answer; not "
        "taken as one"));
    return;
  }
  TakeAnswered();
  RaiseAnswer(OnOk, line);
  AnswerTaken();
}

// An error answers the oldest command only: the controller still answers
// every line after it, each of which keeps its own entry.
void TCNC::DoError(const QString& line) {
  if (PendingCommands.empty()) {
    ReportProblem(
        QStringLiteral("\"%1\" came from the controller with no command waiting for an answer")
            .arg(line));
    return;
  }
  TakeAnswered();
  RaiseAnswer(OnError, line);
  AnswerTaken();
}

// An alarm answers no line: the entries stay until their answers come or a
// reset drops them. The event names the oldest.
void TCNC::DoAlarm(const QString& line) {
  if (PendingCommands.empty()) return;
  AnsweredEntry = PendingCommands.front();
  RaiseAnswer(OnAlarm, line);
  AnswerTaken();
}

// A reset clears the G92 and tool length offsets: a report made before it
// tells nothing of the machine after it.
void TCNC::ReportsBeforeReset() {
  ReportsAtLastAnswer = StatusRequests.ReportCount();
}

void TCNC::TakeAnswered() {
  AnsweredEntry = std::move(PendingCommands.front());
  PendingCommands.pop_front();
  ReportsAtLastAnswer = StatusRequests.ReportCount();
}

void TCNC::RaiseAnswer(const std::function<void(const QString&, const QString&)>& event,
                       const QString& line) {
  if (!event) return;
  const QString tag = AnsweredEntry.Tag;
  AnswerInHand = true;
  try {
    event(tag, line);
  } catch (...) {
    AnswerInHand = false;
    throw;
  }
  AnswerInHand = false;
}

void TCNC::PortLost(const QString& reason) {
  if (ConnectionLost) return;
  ConnectionLost = true;
  if (Port) Port->Close();
  GreetingTimer.stop();
  // One message names both: the loss would push a message of its own aside.
  const QString unsent =
      TakeUnsentSettingWrites(QStringLiteral("the connection to the controller was lost"));
  ReopenTimer.start();
  if (OnConnectionLost)
    OnConnectionLost(QStringLiteral("Connection to the controller lost: %1").arg(reason) +
                     (unsent.isEmpty() ? QString() : QStringLiteral("; ") + unsent));
}

bool TCNC::GreetingUnread() const {
  if (!InReceive) return false;
  const QByteArray waiting = Port && Port->BytesWaiting() > 0 ? Port->Peek() : QByteArray();
  // Within one read without a dialog the link's own requests go as the
  // lines come, however the port cut them.
  if (waiting.isEmpty() && QThread::currentThread()->loopLevel() <= ReceiveLoopLevel) return false;
  if (RxBuffer.indexOf("Grbl", RxHandled) >= 0) return true;
  // A greeting may be cut between the two.
  return !waiting.isEmpty() && (RxBuffer.mid(RxHandled) + waiting).contains("Grbl");
}

bool TCNC::InputHeldBack() const {
  return InReceive && (ReceiveWaiting || (Port && Port->BytesWaiting() > 0));
}

void TCNC::TryReopen() {
  if (!ConnectionLost || !Port) {
    ReopenTimer.stop();
    return;
  }
  // The last lines of the lost connection are handled to their end first.
  if (InReceive) return;
  if (!Port->Open()) return;  // quietly: the next tick tries again
  ReopenTimer.stop();
  StartOver();
  if (OnPortReopened) OnPortReopened();
}

// As at start-up: a board that resets when the port opens has lost what
// it held, and another board may be on the port now.
void TCNC::StartOver() {
  ConnectionLost = false;
  Ready = false;
  AwaitingReturn = true;
  RxBuffer.clear();
  DiscardingOverlong = false;
  PendingCommands.clear();
  StatusRequests.Forget();
  LineCut = false;
  HeldUntilGreeting = false;
  SettingsPhase = 0;
  Version.clear();
  MachineName.clear();
  Options.clear();
  for (TCNCSetting& setting : Settings) setting.Value = setting.DescribedValue;
  // The first report shows its state as new.
  State.clear();
  GreetingTimer.start();
}

void TCNC::ControllerAnswered() {
  Ready = true;
  if (!AwaitingReturn) return;
  AwaitingReturn = false;
  if (OnControllerBack) OnControllerBack();
}

void TCNC::ReportProblem(const QString& problem) {
  if (OnLinkProblem) OnLinkProblem(problem);
}

// ---- Status reports ---------------------------------------------------------

void TCNC::TakeState(QStringView state) {
  if (state == State) return;
  State = state.toString();
  if (OnStateShown) OnStateShown();
  if (OnStateChanged) OnStateChanged();
}

void TCNC::ParseStatusReport(const QString& line) {
  QString report = line;
  report.remove(u'<');
  report.remove(u'>');

  StatusRequests.ReportReceived(Clock());
  TakeState(ExtractFieldView(u'|', report, 1));

  // The values of a field "Key:values" (the name before the colon is not used).
  const auto values = [](QStringView field) { return ExtractFieldView(u':', field, 2); };
  const auto fieldOf = [&report](const QString& key) {
    return ExtractFieldView(u'|', report, FieldNumberOf(key, report));
  };
  MachinePosReported = Has(report, QLatin1StringView("MPos:"));
  if (MachinePosReported) {
    ParseTriple(values(ExtractFieldView(u'|', report, 2)), MachinePos);
    WorkPos = SubtractTriples(MachinePos, WorkOffset);
  }
  if (Has(report, QLatin1StringView("WPos:"))) {
    ParseTriple(values(ExtractFieldView(u'|', report, 2)), WorkPos);
    MachinePos = AddTriples(WorkPos, WorkOffset);
  }
  if (Has(report, QLatin1StringView("WCO:")))
    ParseTriple(values(fieldOf(QStringLiteral("WCO:"))), WorkOffset);
  if (Has(report, QLatin1StringView("F:"))) ParseFeed(fieldOf(QStringLiteral("F:")), FeedRate);
  if (Has(report, QLatin1StringView("FS:")))
    ParseFeedAndSpeed(fieldOf(QStringLiteral("FS:")), FeedRate, SpindleSpeed);
  if (Has(report, QLatin1StringView("Ov:")))
    ParseTriple(values(fieldOf(QStringLiteral("Ov:"))), Overrides);
  if (Has(report, QLatin1StringView("Bf:")))
    CheckReceiveCount(values(fieldOf(QStringLiteral("Bf:"))));
  if (Has(report, QLatin1StringView("A:"))) {
    const QStringView field = fieldOf(QStringLiteral("A:"));
    SpindleDirection = field.contains(u'S') ? 1 : field.contains(u'C') ? 2 : 0;
    Flood = field.contains(u'F');
    Mist = field.contains(u'M');
  } else if (Has(report, QLatin1StringView("Ov:"))) {
    // The controller sends "A:" only when something is on, and only in the
    // reports that carry "Ov:": without it spindle and coolant are off.
    SpindleDirection = 0;
    Flood = false;
    Mist = false;
  }
  QString pins;
  if (Has(report, QLatin1StringView("Pn:"))) {
    pins = fieldOf(QStringLiteral("Pn:")).toString();
    pins.remove(QStringLiteral("Pn:"));
  }
  PinX = pins.contains(u'X');
  PinY = pins.contains(u'Y');
  PinZ = pins.contains(u'Z');
  PinProbe = pins.contains(u'P');
  PinDoor = pins.contains(u'D');
  PinHold = pins.contains(u'H');
  PinReset = pins.contains(u'R');
  PinCycleStart = pins.contains(u'S');

  if (OnStatusReport) OnStatusReport(report);
}

bool TCNC::HasOption(QChar letter) const {
  if (!OptionsKnown()) return false;
  return ExtractFieldView(u',', QStringView(Options).mid(4), 1).contains(letter);
}

TAxisTriple TCNC::CurrentWorkPos() const {
  return MachinePosReported ? SubtractTriples(MachinePos, WorkOffset) : WorkPos;
}

int TCNC::StateIndex() const {
  static constexpr QLatin1StringView states[] = {
      Grbl::Idle, Grbl::Run, Grbl::Jog, Grbl::Alarm, Grbl::HoldComplete, Grbl::HoldSlowing};
  for (int i = 0; i < 6; ++i)
    if (State == states[i]) return i;
  return Grbl::IsDoor(State) ? 6 : -1;
}

// ---- Settings ---------------------------------------------------------------

void TCNC::LoadSettingDescriptions(const QString& fileName) {
  const QStringList lines = ReadTextLines(fileName);
  Settings.reserve(Settings.size() + size_t(lines.size()));
  for (const QString& line : lines) Settings.emplace_back(line);
}

void TCNC::ApplySettingLine(const QString& line) {
  const QString key = ExtractField(u'=', line, 1);
  // Only a key "$" + Number can match a setting.
  if (!key.startsWith(u'$')) return;
  const QStringView number = QStringView(key).mid(1);
  QString value;
  bool valueTaken = false;
  for (TCNCSetting& setting : Settings) {
    if (setting.Number != number) continue;
    if (!valueTaken) {
      value = ExtractField(u'=', line, 2);
      valueTaken = true;
    }
    setting.Value = value;
  }
}

bool TCNC::AllSettingsKnown() const {
  for (const TCNCSetting& setting : Settings)
    if (setting.Value.isEmpty()) return false;
  return true;
}

QString TCNC::GetSettingValue(const QString& number) const {
  for (auto it = Settings.rbegin(); it != Settings.rend(); ++it)
    if (it->Number == number) return it->Value;
  return QString();
}

static const QString SettingTag = QStringLiteral("#setting$");

void TCNC::WriteSettings() {
  for (const TCNCSetting& setting : Settings)
    SettingWrites.push_back({QLatin1Char('$') + setting.Number + QLatin1Char('=') + setting.Value,
                             SettingTag + setting.Number});
  if (!Settings.empty()) SettingsRecheckDue = true;
  SendNextSettingWrite();
}

void TCNC::DropSettingWrites(const QString& why) {
  const QString unsent = TakeUnsentSettingWrites(why);
  if (!unsent.isEmpty()) ReportProblem(unsent);
}

QString TCNC::TakeUnsentSettingWrites(const QString& why) {
  // A reset or a new greeting lists the settings anyway; a lost link cannot.
  SettingsRecheckDue = false;
  if (SettingWrites.empty()) return QString();
  QStringList lines;
  for (const TPendingCommand& write : SettingWrites) lines << write.Command;
  SettingWrites.clear();
  return QStringLiteral("%1 setting writes were not sent because %2: %3")
      .arg(lines.size())
      .arg(why, lines.join(QStringLiteral(", ")));
}

QString TCNC::SettingOfTag(const QString& tag) const {
  if (!tag.startsWith(SettingTag)) return QString();
  const QStringView number = QStringView(tag).mid(SettingTag.size());
  for (const TCNCSetting& setting : Settings)
    if (setting.Number == number) return QStringLiteral("$%1 %2").arg(setting.Number, setting.Name);
  return tag.mid(SettingTag.size() - 1);
}

// After every answer: the next setting write, and once the last one has been
// answered, "$$" so that the list shows what the controller really stored.
void TCNC::AnswerTaken() {
  SendNextSettingWrite();
  if (!SettingsRecheckDue || !SettingWrites.empty()) return;
  for (const TPendingCommand& pending : PendingCommands)
    if (pending.Tag.startsWith(SettingTag)) return;
  // A request the budget refuses now is made again after the next answer.
  if (SendCommand(QStringLiteral("$$"), QStringLiteral("#settings"))) SettingsRecheckDue = false;
}

void TCNC::SendNextSettingWrite() {
  if (SettingWrites.empty()) return;
  for (const TPendingCommand& pending : PendingCommands)
    if (pending.Tag.startsWith(SettingTag)) return;  // one at a time
  while (!SettingWrites.empty() && SettingWrites.front().Command.size() >= CommandBudget) {
    if (OnLinkProblem)
      OnLinkProblem(QStringLiteral("Setting line %1 is too long to send; not written")
                        .arg(SettingWrites.front().Command.left(20) + QStringLiteral("...")));
    SettingWrites.pop_front();
  }
  if (SettingWrites.empty()) return;
  const TPendingCommand& next = SettingWrites.front();
  // A line the budget refuses now is offered again after the next answer.
  if (!SendCommand(next.Command, next.Tag)) return;
  SettingWrites.pop_front();
}

int TCNC::UnansweredBytes() const {
  int bytes = 0;
  for (const TPendingCommand& entry : PendingCommands) bytes += int(entry.Command.size()) + 1;
  return bytes;
}

// Everything written before the status request sits in the receive buffer
// or has been taken from it, so the controller never holds more than the
// panel has sent without an answer. The firmware counts one byte fewer
// free when its ring has wrapped: one byte of slack.
void TCNC::CheckReceiveCount(QStringView bufferField) {
  bool ok = false;
  const int free = bufferField.mid(bufferField.indexOf(u',') + 1).toInt(&ok);
  if (!ok || bufferField.indexOf(u',') < 0) return;
  const int waiting = Grbl::ReceiveBufferBytes - free;
  const int unanswered = UnansweredBytes();
  if (waiting <= unanswered + 1) {
    CountMismatch = false;
    return;
  }
  if (CountMismatch) return;
  CountMismatch = true;
  const QString problem =
      QStringLiteral(
          "The controller holds %1 bytes not yet answered, the panel counts %2: an answer was "
          "taken that was none")
          .arg(waiting)
          .arg(unanswered);
  ReportProblem(problem);
  if (OnCountMismatch) OnCountMismatch(problem);
}
