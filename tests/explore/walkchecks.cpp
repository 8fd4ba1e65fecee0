#include "walkchecks.h"

#include <cmath>

#include "cnc.h"
#include "exploreprograms.h"
#include "explorerig.h"
#include "panelmirror.h"

namespace {

bool IsRealtimeByte(unsigned char c) {
  return c == '?' || c == '!' || c == '~' || c == 0x18 || c >= 0x80;
}

// A machine moves, or is about to, in these states.
bool MovingState(const QString& state) {
  return state == QLatin1String("Run") || state == QLatin1String("Jog") ||
         state == QLatin1String("Home") || state == QLatin1String("Hold:1") ||
         state == QLatin1String("Door:2") || state == QLatin1String("Door:3");
}

std::array<double, 3> Minus(const std::array<double, 3>& a, const std::array<double, 3>& b) {
  return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

std::array<double, 3> Plus(const std::array<double, 3>& a, const std::array<double, 3>& b) {
  return {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
}

bool Near(const std::array<double, 3>& a, const std::array<double, 3>& b, double tolerance) {
  for (size_t i = 0; i < 3; ++i)
    if (std::abs(a[i] - b[i]) > tolerance) return false;
  return true;
}

}  // namespace

TWalkChecks::TWalkChecks(TExploreRig& rig, TPanelMirror& panel) : Rig(rig), Panel(panel) {}

QString TWalkChecks::Triple(const std::array<double, 3>& v) {
  return QStringLiteral("X%1 Z%2").arg(v[0], 0, 'f', 4).arg(v[2], 0, 'f', 4);
}

QString TWalkChecks::SimState() const {
  return Rig.BoardPresent() ? Rig.Model().StateText() : QStringLiteral("(no board)");
}

void TWalkChecks::Fail(const char* invariant, const char* aspect, const QString& detail) {
  if (Failed()) return;
  TWalkFailure failure{QString::fromLatin1(invariant), QString::fromLatin1(aspect),
                       QStringLiteral("at %1 ms: %2").arg(Rig.Now()).arg(detail)};
  if (Ignored.count(failure.Invariant) || Ignored.count(failure.Name())) {
    if (!IgnoredSeen.contains(failure.Name())) IgnoredSeen << failure.Name();
    return;
  }
  Failure = failure;
}

// ---- What happens

void TWalkChecks::NewBoard() {
  Unread.clear();
  Unanswered.clear();
  StrayOk = {};
  MiscountReset.Owed = false;
  OutputCarry.clear();
  ExpectedOffset = {};
  ToolOnController.clear();
  OffsetLine.Active = false;
  OffsetHistory << QStringLiteral("new board: offset 0");
  Rest.Armed = false;
  ReadySince = -1;
  ReadyLinkSince = -1;
}

void TWalkChecks::PortLost() {
  Rest.Armed = false;  // nothing can reach the machine
  MiscountReset.Owed = false;
}

void TWalkChecks::ProgramLoaded(const TWalkProgram* program) {
  Loaded = program;
}

void TWalkChecks::OperatorMayMove() {
  Rest.Armed = false;
}

void TWalkChecks::StopOrReset(const QString& cause) {
  ArmRest(cause);
}

void TWalkChecks::ToolAsked(const QString& toolId) {
  AskedTool = toolId;
}

// ---- line-once-in-order: every program line reaches the controller at
// most once per run, in program order; a tool line prompts once per run.

void TWalkChecks::RunAsked(bool checkStuck, qsizetype playedLine) {
  ++RunId;
  RunIsPlay = playedLine >= 0;
  FollowReadiness();
  Ask = {};
  Ask.Active = checkStuck;
  Ask.Ready = ReadySince >= 0;
  Ask.ReadyFor = ReadySince >= 0 ? Rig.Now() - ReadySince : 0;
  if (playedLine >= 0 && Loaded && playedLine < qsizetype(Loaded->Lines.size())) {
    const TWalkLine& line = Loaded->Lines[size_t(playedLine)];
    Ask.SendsNothing = line.Wire.isEmpty() || line.BuildLacks;
  }
}

void TWalkChecks::ToolPrompt(const QString& line) {
  Ask.Accepted = true;
  const qsizetype index = Loaded ? Loaded->LineOfWire(line) : -1;
  if (index >= 0) {
    const int tool = Loaded->Lines[size_t(index)].Tool;
    AskedTool = tool >= 0 ? QStringLiteral("T%1").arg(tool) : QString();
    if (!Prompted.insert({RunId, index}).second)
      Fail(WalkInvariant::LineOrder, "prompt-twice",
           QStringLiteral("the tool line %1 (\"%2\") prompted a second time in one run")
               .arg(index)
               .arg(line));
  }
}

void TWalkChecks::CheckLineOrder(const TWrite& write) {
  if (write.Line < 0) return;
  auto& last = LastLineOfRun[write.Run];
  if (last.first == write.Program && last.second >= write.Line) {
    Fail(WalkInvariant::LineOrder, last.second == write.Line ? "twice" : "order",
         last.second == write.Line
             ? QStringLiteral("line %1 (\"%2\") reached the controller twice in one run")
                   .arg(write.Line)
                   .arg(write.Text)
             : QStringLiteral("line %1 (\"%2\") reached the controller after line %3 in one run")
                   .arg(write.Line)
                   .arg(write.Text)
                   .arg(last.second));
  }
  last = {write.Program, write.Line};
}

// ---- no-realtime-in-lines, and what each written line is

void TWalkChecks::Written(const QByteArray& data) {
  if (data.size() == 1) return;  // a real-time command of the panel
  if (!data.endsWith('\n')) return;
  for (qsizetype i = 0; i + 1 < data.size(); ++i) {
    const auto c = static_cast<unsigned char>(data[i]);
    if (IsRealtimeByte(c))
      Fail(WalkInvariant::NoRealtime, "byte",
           QStringLiteral("the line \"%1\" carried byte 0x%2, which the controller takes as a "
                          "command of its own")
               .arg(QString::fromLatin1(data.chopped(1)))
               .arg(c, 2, 16, QLatin1Char('0')));
  }
  Ask.Accepted = true;
  TWrite write;
  write.Text = QString::fromLatin1(data.chopped(1));
  write.Run = RunId;
  write.Played = RunIsPlay;
  write.Program = Loaded;
  const TWrittenLine facts = Panel.FactsOfLineJustWritten(write.Text);
  write.Typed = facts.Typed;
  write.Tool = facts.Tool;
  write.ShownState = Panel.ShownState();
  write.End = Rig.Port()->Written;
  if (facts.ProgramLine) {
    write.Line = Loaded ? Loaded->LineOfWire(write.Text) : -1;
    if (write.Line < 0)
      Fail(WalkInvariant::LineOrder, "text",
           QStringLiteral("a program line went out as \"%1\", which is no line's text as "
                          "worked out by hand")
               .arg(write.Text));
  }
  if (!write.Tool.isEmpty() && write.Tool != AskedTool)
    Fail(
        WalkInvariant::ToolOffset, "wrong-tool",
        QStringLiteral("\"%1\" sets %2's offsets; the operator asked "
                       "for %3")
            .arg(write.Text, write.Tool, AskedTool.isEmpty() ? QStringLiteral("none") : AskedTool));
  Unread.push_back(write);
}

void TWalkChecks::Taken(const QString& line) {
  // Lines a reset dropped on the way are passed over.
  auto it = Unread.begin();
  while (it != Unread.end() && it->Text != line) ++it;
  if (it == Unread.end()) {
    Fail(WalkInvariant::LineOrder, "never-written",
         QStringLiteral("the controller took \"%1\", which the panel never wrote as a line")
             .arg(line));
    return;
  }
  const TWrite write = *it;
  Unread.erase(Unread.begin(), it + 1);
  SettleOffsetLine();
  CheckLineOrder(write);
  TGrblSim& model = Rig.Model();
  // The simulator counts the line before it tells of it.
  const qint64 number = model.LineCount();
  Unanswered.push_back({write, number, model.Faults().ErrorLine == number});
  // An operator's command still on the wire at a reset or a stop reaches
  // the controller after it, and may move the machine: a homing, a jog.
  if (Rest.Armed && (write.Typed || write.Text.startsWith(QLatin1String("$J="))))
    Rest.Armed = false;
  if (!write.Tool.isEmpty()) OffsetLineTaken(write);
}

// ---- The controller's output: answers, reports, alarms, greetings

void TWalkChecks::ControllerOutput(const QByteArray& bytes) {
  OutputCarry += bytes;
  bool greeted = false;
  for (;;) {
    const qsizetype end = OutputCarry.indexOf('\n');
    if (end < 0) break;
    QByteArray line = OutputCarry.left(end);
    OutputCarry.remove(0, end + 1);
    if (line.endsWith('\r')) line.chop(1);
    if (line == "ok" && StrayOk.Due && StrayOk.LineAnswered) {
      StrayOk = {};  // noise, no line's answer
    } else if (line == "ok") {
      Answered(false, 0);
    } else if (line.startsWith("error:")) {
      Answered(true, line.mid(6).toInt());
    } else if (line.startsWith('<')) {
      ReportedState(QString::fromLatin1(line.mid(1, line.indexOf('|') - 1)));
    } else if (line.startsWith("ALARM:")) {
      ArmRest(QStringLiteral("the alarm %1").arg(QString::fromLatin1(line)));
      // The stop after a miscount holds before it resets: no reset in motion.
      if (MiscountReset.Owed && line == "ALARM:3")
        Fail(WalkInvariant::Rest, "count-reset-moving",
             QStringLiteral("the controller was reset in motion after the panel found the "
                            "receive count disagreeing"));
      MiscountReset.Owed = false;  // the alarm has stopped the machine
    } else if (line.startsWith("Grbl ")) {
      greeted = true;
      MiscountReset.Owed = false;
      StrayOk = {};
      Unanswered.clear();  // what the controller was doing is dropped
      // So are the lines waiting in its receive buffer.
      const qint64 fed = Rig.WrittenAndFed();
      while (!Unread.empty() && Unread.front().End <= fed) Unread.pop_front();
      ControllerWasReset();
    }
  }
  if (!greeted) SettleOffsetLine();
}

void TWalkChecks::ReportedState(const QString& state) {
  LastReportAt = Rig.Now();
  LastReported = state;
}

// ---- no-refused-line: the controller refuses no line the panel wrote by
// itself (errors the walk injects, and those of typed commands, aside)

// A lost "ok" leaves no trace on the wire; the simulator names its line.
void TWalkChecks::OkLost(qint64 number) {
  if (StrayOk.Due && StrayOk.After == number) StrayOk.LineAnswered = true;
  for (auto it = Unanswered.begin(); it != Unanswered.end(); ++it) {
    if (it->Number != number) continue;
    Unanswered.erase(it);
    return;
  }
}

// The simulator tells of the stray line before its answer to the line has
// left; only an "ok" could be taken for an answer.
void TWalkChecks::Stray(qint64 number, const QString& text) {
  if (text != QLatin1String("ok")) return;
  StrayOk.Due = true;
  StrayOk.After = number;
  StrayOk.LineAnswered = false;
}

void TWalkChecks::Answered(bool error, int code) {
  if (Unanswered.empty()) return;
  const TTaken taken = Unanswered.front();
  Unanswered.pop_front();
  if (StrayOk.Due && taken.Number == StrayOk.After) StrayOk.LineAnswered = true;
  if (!error) return;
  // An error stops a run's machine; a line played on its own is all its run
  // (the operator's other commands may still move the machine).
  if (Panel.RunUnderWay() && !taken.Write.Played)
    ArmRest(QStringLiteral("the error on \"%1\"").arg(taken.Write.Text));
  if (taken.ErrorInjected || taken.Write.Typed) return;
  // A line written before the panel knew of an alarm is refused for it.
  const bool locked = code == 9 && taken.Write.ShownState == QLatin1String("Alarm");
  if (code == 9 && !locked) return;
  // A line played on its own is the operator's choice, like a typed one
  // (a feed move before any feed was set), unless the controller is locked.
  if (taken.Write.Played && taken.Write.Line >= 0 && !locked) return;
  Fail(WalkInvariant::NoRefusal, code == 9 ? "alarm-lock" : "error",
       QStringLiteral("the controller answered \"%1\" with error:%2 (written while the panel "
                      "showed %3)")
           .arg(taken.Write.Text)
           .arg(code)
           .arg(taken.Write.ShownState.isEmpty() ? QStringLiteral("no state")
                                                 : taken.Write.ShownState));
}

// ---- tool-offset: the offset on the controller is the one worked out by
// hand from the tool table and the offset before the change.

void TWalkChecks::OffsetLineTaken(const TWrite& write) {
  OffsetLine.Active = true;
  OffsetLine.Tool = write.Tool;
  OffsetLine.AnswersAtTake = Rig.Model().AnswersSent();
  OffsetLine.Before = Rig.Model().WorkOffset();
}

// Once the line is answered, its effect is in the simulator's offset.
void TWalkChecks::SettleOffsetLine() {
  if (!OffsetLine.Active || !Rig.BoardPresent()) return;
  if (Rig.Model().AnswersSent() <= OffsetLine.AnswersAtTake) return;
  OffsetLine.Active = false;
  const TWalkTool* tool = FindWalkTool(OffsetLine.Tool);
  if (!tool) {
    Fail(WalkInvariant::ToolOffset, "unknown-tool",
         QStringLiteral("a G92 for %1, which the tool table does not have").arg(OffsetLine.Tool));
    return;
  }
  // The G92 shifts the work coordinates by the new tool's offsets less the
  // old one's; the first tool after a reset by the reference tool's too.
  std::array<double, 3> shift = tool->Offset;
  if (ToolOnController.isEmpty())
    shift = Plus(shift, FindWalkTool(QStringLiteral("TBS"))->Offset);
  else
    shift = Minus(shift, FindWalkTool(ToolOnController)->Offset);
  const std::array<double, 3> after = Rig.Model().WorkOffset();
  const std::array<double, 3> expected = Minus(OffsetLine.Before, shift);
  const bool unchanged = Near(after, OffsetLine.Before, 1e-9);
  if (unchanged && !Near(shift, {}, 1e-9)) {
    OffsetHistory << QStringLiteral("%1 refused, offset stays %2")
                         .arg(OffsetLine.Tool, Triple(OffsetLine.Before));
    return;
  }
  OffsetHistory << QStringLiteral("%1 after %2: %3 - shift %4 = %5")
                       .arg(OffsetLine.Tool,
                            ToolOnController.isEmpty() ? QStringLiteral("reset") : ToolOnController,
                            Triple(OffsetLine.Before), Triple(shift), Triple(expected));
  ExpectedOffset = expected;
  ToolOnController = OffsetLine.Tool;
  CheckToolOffset();
}

void TWalkChecks::ControllerWasReset() {
  OffsetLine.Active = false;
  ExpectedOffset = {};
  ToolOnController.clear();
  OffsetHistory << QStringLiteral("reset: offset 0");
  ArmRest(QStringLiteral("the reset"));
}

void TWalkChecks::CheckToolOffset() {
  if (OffsetLine.Active || !Rig.BoardPresent()) return;
  const std::array<double, 3> actual = Rig.Model().WorkOffset();
  if (Near(actual, ExpectedOffset, OffsetTolerance)) return;
  Fail(WalkInvariant::ToolOffset, "offset",
       QStringLiteral("the work offset on the controller is %1, by hand %2 (%3)")
           .arg(Triple(actual), Triple(ExpectedOffset),
                OffsetHistory.mid(-4).join(QStringLiteral("; "))));
}

// ---- rest-after-stop: the machine stands after a stop, an error or a
// reset, once the stop has had time, and stays until the operator moves it.

void TWalkChecks::ArmRest(const QString& cause) {
  if (!Rig.BoardPresent()) return;
  Rest.Armed = true;
  Rest.Cause = cause;
  Rest.Since = Rig.Now();
  Rest.Proven = false;
}

bool TWalkChecks::Standing() const {
  TGrblSim& model = Rig.Model();
  return model.PlannerBlocks() == 0 && !MovingState(model.StateText());
}

void TWalkChecks::CheckRest() {
  if (!Rest.Armed || !Rig.BoardPresent() || Rig.Now() - Rest.Since < RestGraceMs) return;
  TGrblSim& model = Rig.Model();
  if (!Rest.Proven) {
    if (!Standing()) {
      Fail(WalkInvariant::Rest, "still-moving",
           QStringLiteral("%1 ms after %2 the machine does not stand: %3, %4 blocks planned")
               .arg(Rig.Now() - Rest.Since)
               .arg(Rest.Cause, model.StateText())
               .arg(model.PlannerBlocks()));
      return;
    }
    Rest.Proven = true;
    Rest.At = model.MachinePos();
    return;
  }
  if (!Near(model.MachinePos(), Rest.At, 1e-9))
    Fail(WalkInvariant::Rest, "moved-later",
         QStringLiteral("the machine stood at %1 after %2 and moved to %3 with no touch of the "
                        "operator (%4)")
             .arg(Triple(Rest.At), Rest.Cause, Triple(model.MachinePos()), model.StateText()));
}

// A count that disagrees, found while lines of a run wait in the controller
// or run there, stops the run: the machine is held and the controller
// reset, and then it stands (rest-after-stop).
bool TWalkChecks::RunLinesOnController() const {
  for (const TWrite& write : Unread)
    if (write.Line >= 0 && write.Run == RunId) return true;
  for (const TTaken& taken : Unanswered)
    if (taken.Write.Line >= 0 && taken.Write.Run == RunId) return true;
  return false;
}

void TWalkChecks::CountMismatchFound() {
  if (!RunLinesOnController() || MiscountReset.Owed) return;
  // In an alarm the machine stands and runs nothing; the reset that ends the
  // alarm drops the lines.
  if (Rig.BoardPresent() && Rig.Model().StateText() == QLatin1String("Alarm")) return;
  MiscountReset.Owed = true;
  MiscountReset.Since = Rig.Now();
}

void TWalkChecks::CheckMiscountReset() {
  if (!MiscountReset.Owed || !Rig.BoardPresent()) return;
  if (Rig.Now() - MiscountReset.Since <= MiscountResetMs) return;
  Fail(WalkInvariant::Rest, "count-no-reset",
       QStringLiteral("%1 ms after the panel found the receive count disagreeing while a run's "
                      "lines were on the controller, the controller has not been reset (%2)")
           .arg(Rig.Now() - MiscountReset.Since)
           .arg(SimState()));
}

// ---- not-stuck: with the controller Idle and nothing pending for a poll,
// Run or Play One is taken.

bool TWalkChecks::ReadyForRun() const {
  const TCNC* link = Rig.Sender.CNC;
  if (!Rig.BoardPresent() || !link || !link->Connected() || !link->Ready) return false;
  if (Panel.NoticeOpen()) return false;
  TGrblSim& model = Rig.Model();
  return model.StateText() == QLatin1String("Idle") && model.PlannerBlocks() == 0 &&
         model.BytesInFlight() == 0 && model.RxBytesUsed() == 0 && Panel.NothingPending();
}

void TWalkChecks::FollowReadiness() {
  if (!ReadyForRun())
    ReadySince = -1;
  else if (ReadySince < 0)
    ReadySince = Rig.Now();
}

// The operator answers a hold through its notice: a completed hold with
// no notice open and no resume coming is a panel that cannot go on.
void TWalkChecks::CheckHeldAlone() {
  const TCNC* link = Rig.Sender.CNC;
  const QString state = SimState();
  const bool held = state == QLatin1String("Hold:0") || state == QLatin1String("Door:0");
  if (!held || Panel.NoticeOpen() || !link || !link->Connected()) {
    HeldAloneSince = -1;
    return;
  }
  if (HeldAloneSince < 0) HeldAloneSince = Rig.Now();
  if (Rig.Now() - HeldAloneSince <= HeldAloneMs) return;
  Fail(WalkInvariant::NotStuck, "held",
       QStringLiteral("the controller has stood in %1 for %2 ms with no notice open: nothing "
                      "on the panel resumes or ends the hold (the panel says \"%3\")")
           .arg(state)
           .arg(Rig.Now() - HeldAloneSince)
           .arg(Rig.Sender.LastMessage()));
}

void TWalkChecks::RunAskDone(const QString& step) {
  if (!Ask.Active) return;
  Ask.Active = false;
  if (!Ask.Ready || Ask.ReadyFor < OnePollMs || Ask.Accepted || Ask.SendsNothing) return;
  Fail(WalkInvariant::NotStuck, "refused",
       QStringLiteral("the controller stood Idle with nothing pending for %1 ms and \"%2\" was "
                      "not taken (the panel says \"%3\")")
           .arg(Ask.ReadyFor)
           .arg(step, Rig.Sender.LastMessage()));
}

// ---- status-agrees: what the panel shows agrees with the controller
// within one poll.

void TWalkChecks::CheckStatus() {
  const TCNC* link = Rig.Sender.CNC;
  if (!link) return;
  const double now = Rig.Now();
  const QString shown = Panel.ShownState();
  if (link->ConnectionLost) {
    if (!shown.isEmpty())
      Fail(WalkInvariant::Status, "lost-link",
           QStringLiteral("the connection is lost and the panel still shows the state \"%1\"")
               .arg(shown));
    return;
  }
  const bool answering = link->Connected() && link->Ready && Rig.BoardPresent();
  if (!answering) {
    ReadyLinkSince = -1;
    return;
  }
  if (ReadyLinkSince < 0) ReadyLinkSince = now;
  // The controller answers no status request while it homes.
  const bool homing = SimState() == QLatin1String("Home");
  // Reports wait in the port while a notice is open inside the handling of
  // a received line; the state shown then is that of the last one read.
  const bool reportsHeld = link->InputHeldBack();
  // The state has been the controller's for a whole poll, and the
  // controller answered polls all that time.
  const QString actual = SimState();
  const double heldFor = now - std::max({StateSince, AnsweringSince, ReadyLinkSince});
  // The state is followed at every slice of time; a change and its return
  // within one (the "~" and the "!" of a tool prompt) escape it. A panel
  // that shows the controller's report of this very poll agrees with it.
  const bool showsFreshReport =
      LastReportAt >= 0 && now - LastReportAt <= OnePollMs && LastReported == shown;
  if (!reportsHeld && !homing && heldFor > OnePollMs && shown != actual && !showsFreshReport)
    Fail(WalkInvariant::Status, "state-word",
         QStringLiteral("the panel shows \"%1\", the controller has been %2 for %3 ms (last "
                        "report %4 ms ago: %5)")
             .arg(shown, actual)
             .arg(now - StateSince)
             .arg(LastReportAt < 0 ? -1 : now - LastReportAt)
             .arg(LastReported));
  // "Finished" says every line was handed to the link, not that the
  // machine stands: the last moves run on under it, with the clock, and the
  // state word shows Run meanwhile. Only a run shown on an idle controller
  // disagrees.
  // A run shown while the controller stands idle with nothing to do.
  if (Panel.ShowsRun() && ReadySince >= 0 && now - ReadySince > 2 * OnePollMs)
    Fail(WalkInvariant::Status, "run-idle",
         QStringLiteral("the panel shows a run while the controller has stood Idle with nothing "
                        "pending for %1 ms")
             .arg(now - ReadySince));
}

// ---- Every slice and every step

void TWalkChecks::FollowState() {
  if (!Rig.BoardPresent()) return;
  const QString state = Rig.Model().StateText();
  if (state != StableState) {
    StableState = state;
    StateSince = Rig.Now();
  }
  if (state == QLatin1String("Home")) AnsweringSince = Rig.Now();
}

void TWalkChecks::Slice() {
  FollowState();
  FollowReadiness();
  CheckHeldAlone();
  CheckRest();
  CheckMiscountReset();
}

void TWalkChecks::AfterStep() {
  FollowState();
  FollowReadiness();
  CheckHeldAlone();
  SettleOffsetLine();
  CheckToolOffset();
  CheckRest();
  CheckMiscountReset();
  CheckStatus();
}
