/*
 * Mirrors the panel's side of a run for the exploration walk. Connect hooks the sender's callbacks
 * and Show starts the link; status changes, tool-change requests, homing and loads then become
 * notices, and the operator's buttons pass straight to the sender. OpenNotice pushes a notice on
 * Stack and hands it to the host; Answer settles the newest unanswered one, so nested notices are
 * answered innermost first. A lost connection declines the open sending notices. Jog and Tick
 * share CancelAgainTicks to send one more jog cancel once the jog lines are answered.
 */
#include "panelmirror.h"

#include <QFileInfo>

#include "cnc.h"
#include "grblprotocol.h"
#include "runfromline.h"

QString NoticeName(TNoticeKind kind) {
  switch (kind) {
    case TNoticeKind::Hold:
      return QStringLiteral("hold notice");
    case TNoticeKind::ToolChange:
      return QStringLiteral("tool change prompt");
    case TNoticeKind::Reset:
      return QStringLiteral("reset notice");
    case TNoticeKind::ToolOffer:
      return QStringLiteral("tool offer");
    case TNoticeKind::Homing:
      return QStringLiteral("homing message");
  }
  // Reached only for a value outside the enum's five kinds.
  return QString();
}

TPanelMirror::TPanelMirror(TGCodeSender& sender, TNoticeHost& host) : Sender(sender), Host(host) {}

void TPanelMirror::Connect() {
  Sender.ConnectLink();
  Sender.OnSenderStatusChange = [this] { SenderStatusChanged(); };
  Sender.OnToolChangeRequest = [this](const QString& line) { return ToolChangeRequest(line); };
  Sender.OnHomed = [this] {
    if (HomingNotice.Open && !HomingNotice.Answered) {
      HomingNotice.Answered = true;
      HomingNotice.Accepted = true;
    }
  };
  Sender.OnConnectionLost = [this](const QString&) { CloseSendingNotices(); };
  // The main screen shows the link's problems (a count that disagrees, an
  // answer with nothing waiting) among the messages.
  Link()->OnLinkProblem = [this](const QString& problem) {
    Sender.Messages.Add(QStringLiteral("LINK: ") + problem);
  };
}

void TPanelMirror::Show() {
  Link()->Start();
}

// Answered and Accepted are cleared first, so a notice object that is opened again starts
// unanswered. After the host returns, this notice is erased wherever it sits on the stack rather
// than popped from the back.
bool TPanelMirror::OpenNotice(TNotice& notice) {
  notice.Open = true;
  notice.Answered = false;
  notice.Accepted = false;
  Stack.push_back(&notice);
  Host.AwaitAnswer(notice);
  Stack.erase(std::find(Stack.begin(), Stack.end(), &notice));
  notice.Open = false;
  if (OnNoticeAnswered) OnNoticeAnswered(notice.Kind, notice.Accepted);
  return notice.Accepted;
}

bool TPanelMirror::Answer(bool accept) {
  // Newest first. A notice that is answered but still on the stack is skipped. False when no
  // notice is waiting.
  for (auto it = Stack.rbegin(); it != Stack.rend(); ++it) {
    if ((*it)->Answered) continue;
    (*it)->Answered = true;
    (*it)->Accepted = accept;
    return true;
  }
  return false;
}

// The main screen's notices on a status change.
void TPanelMirror::SenderStatusChanged() {
  // The Open check keeps a status change that arrives while the hold notice is awaited from
  // opening a second one. Accepting resumes with a cycle start; declining stops after the hold.
  if (Sender.Status == gcsHold && !HoldNotice.Open) {
    if (OpenNotice(HoldNotice))
      Sender.CycleStart();
    else
      Sender.StopAfterHold();
  }
  if (Sender.Status == gcsReset && !ResetNotice.Open) {
    if (OpenNotice(ResetNotice)) Sender.SoftReset();
  }
}

bool TPanelMirror::ToolChangeRequest(const QString& line) {
  // The machine is held before the prompt is shown. A line whose tool number does not convert
  // leaves tool empty and still prompts. True only when the prompt is accepted and the offset
  // applies; otherwise the sender resumes and stops.
  Link()->SendRealtime('!');
  TCNCToolPtr tool;
  try {
    tool = Sender.ToolByNumber(ToolNumber(line));
  } catch (const TConversionError&) {
  }
  if (OnToolPrompt) OnToolPrompt(line);
  if (OpenNotice(ToolNotice)) {
    if (Sender.ApplyToolOffset(tool)) {
      Sender.CycleStart();
      return true;
    }
  }
  Sender.ResumeAndStop();
  return false;
}

void TPanelMirror::CloseSendingNotices() {
  // The homing notice is left out, so a lost connection does not answer it.
  for (TNotice* notice : {&HoldNotice, &ToolNotice, &ResetNotice, &OfferNotice}) {
    if (!notice->Open || notice->Answered) continue;
    notice->Answered = true;
    notice->Accepted = false;
  }
}

// The G-code view, the tool library and the run-from-here button refuse
// while a program is on the machine.
bool TPanelMirror::ProgramBusy() const {
  return Sender.ProgramOnMachine();
}

bool TPanelMirror::Run() {
  Sender.RunProgram();
  return true;
}

bool TPanelMirror::RunFromLine(qsizetype line) {
  // Refused out of range, while a program is on the machine, in hold, or unless the controller
  // reads Idle. The plan starts from the current work X and the current tool.
  if (line < 0 || line >= Sender.LineCount()) return false;
  if (ProgramBusy() || Sender.Status == gcsHold) return false;
  if (Link()->State != Grbl::Idle) return false;
  const TRunFromLinePlan plan =
      PlanRunFromLine(Sender.Lines, line, Link()->CurrentWorkPos().X, Sender.CurrentTool.get());
  // The question is answered Run at once.
  return Sender.RunFromLine(plan);
}

bool TPanelMirror::PlayOne(qsizetype line) {
  if (line < 0 || line >= Sender.LineCount() || ProgramBusy()) return false;
  // Single step and the start line are set before the run begins.
  Sender.SingleStep = true;
  Sender.CurrentLine = line;
  Sender.RunFromCurrentLine();
  return true;
}

void TPanelMirror::Hold() {
  Sender.FeedHold();
}

void TPanelMirror::SoftReset() {
  Sender.SoftReset();
}

void TPanelMirror::KillAlarm() {
  Sender.KillAlarm();
}

void TPanelMirror::Home() {
  Sender.Home();
  // OnHomed answers this notice as accepted once homing ends.
  if (!HomingNotice.Open) OpenNotice(HomingNotice);
}

bool TPanelMirror::JogLinesUnanswered() const {
  return Sender.CommandPending(QString::fromLatin1(TGCodeSender::JogTag));
}

// The jog panel at 50 % of the stock $25 (500 mm/min): a step every 0.2 s,
// never more than two steps ahead of the machine; the release cancels.
void TPanelMirror::Jog(const QString& axisWords, double heldMs,
                       const std::function<void(double)>& advance) {
  constexpr double tickMs = 200;
  constexpr double feed = 250;
  // "X-0.5" gives step 0.5, axis X, sign -1.
  const double step = axisWords.mid(2).toDouble();
  const int axis = axisWords.startsWith(u'X') ? 0 : 2;
  const double sign = axisWords.at(1) == u'-' ? -1 : 1;
  auto position = [&] { return axis == 0 ? Link()->MachinePos.X : Link()->MachinePos.Z; };
  const double start = position();
  double sent = 0;
  CancelAgainTicks = -1;
  for (double held = 0; held < heldMs; held += tickMs) {
    advance(std::min(tickMs, heldMs - held));
    if (!Link()->Connected()) break;
    // sent minus the distance travelled counts how far the jog is ahead. With step 0.5, 1.5 mm
    // sent and 0.4 mm travelled, 1.1 > 1.0 and this tick sends nothing.
    if (sent - sign * (position() - start) > 2 * step + 1e-9) continue;
    if (Sender.Jog(axisWords, feed)) sent += step;
  }
  Sender.JogCancel();
  // Arms Tick to cancel once more after the jog lines are answered.
  if (JogLinesUnanswered()) CancelAgainTicks = 0;
}

void TPanelMirror::Tick() {
  if (CancelAgainTicks < 0) return;
  // Waits while jog lines are unanswered. After 200 ticks it gives up and disarms.
  if (++CancelAgainTicks > 200 || JogLinesUnanswered()) {
    if (CancelAgainTicks > 200) CancelAgainTicks = -1;
    return;
  }
  CancelAgainTicks = -1;
  Sender.JogCancel();
}

bool TPanelMirror::SelectTool(const QString& id) {
  if (ProgramBusy()) return false;
  // Matched by ID and applied by its index in the table. False when no tool has that ID.
  for (size_t i = 0; i < Sender.Tools.size(); ++i) {
    if (Sender.Tools[i]->ID != id) continue;
    Sender.ApplyToolAt(qsizetype(i));
    return true;
  }
  return false;
}

bool TPanelMirror::Load(const QString& fileName) {
  try {
    // A load that throws counts as a failed load.
    if (!Sender.LoadProgram(fileName)) return false;
  } catch (const std::exception&) {
    return false;
  }
  if (OnProgramLoaded) OnProgramLoaded();
  const QString name = QFileInfo(fileName).completeBaseName();
  // "shaft.T3.gcode" has the base name "shaft.T3", so ".T" is at 5 and "3" gives tool 3. A
  // declined offer or a non-number still leaves the load successful.
  const qsizetype at = name.indexOf(QStringLiteral(".T"));
  if (at < 0) return true;
  if (!OpenNotice(OfferNotice)) return true;
  bool isNumber = false;
  const int number = name.mid(at + 2).toInt(&isNumber, 10);
  if (!isNumber) return true;
  Sender.ApplyToolOffset(Sender.ToolByNumber(number));
  return true;
}

void TPanelMirror::Type(const QString& text) {
  Sender.SendUserCommand(text);
}

bool TPanelMirror::NothingPending() const {
  // Also false while no link exists.
  return Link() && Link()->PendingCommands.empty() && !Sender.StoppingMachine();
}

bool TPanelMirror::RunUnderWay() const {
  return Sender.ProgramOnMachine() || Sender.Status == gcsHold;
}

// The corner reads "Offline" once the connection is lost, whatever the link
// last read.
QString TPanelMirror::ShownState() const {
  // The empty string is what shows as "Offline".
  if (!Link() || Link()->ConnectionLost) return QString();
  return Link()->State;
}

TWrittenLine TPanelMirror::FactsOfLineJustWritten(const QString& text) const {
  TWrittenLine facts;
  // A line the link writes without queueing it (the settings request) has
  // no entry of its own.
  if (!Link() || Link()->PendingCommands.empty()) return facts;
  // Facts come only from the newest queue entry, and only when its text is this line.
  const TPendingCommand& entry = Link()->PendingCommands.back();
  if (entry.Command != text) return facts;
  static const QString toolPrefix = QStringLiteral("#tooloffset");
  facts.ProgramLine = !entry.Tag.contains(u'#');
  // The controller refuses "$X" and "$H" with the door open (error:13): its
  // answer to the operator's button, as it is to a typed command.
  facts.Typed = entry.Tag == QLatin1String("#user") || entry.Tag == QLatin1String("#kill alarm") ||
                entry.Tag == QLatin1String("#home");
  // Whatever follows "#tooloffset" in the tag names the tool.
  if (entry.Tag.startsWith(toolPrefix)) facts.Tool = entry.Tag.mid(toolPrefix.size());
  return facts;
}
