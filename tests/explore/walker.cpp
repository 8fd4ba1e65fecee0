/*
 * Drives an exploration walk. It builds the simulated rig, the panel mirror and the invariant
 * checks, and routes the rig's, port's, link's and panel's callbacks into those checks. It then
 * takes steps one at a time from a source, either a recorded list or a seeded generator, and
 * applies each as an operator action or an injected fault. The walk ends at the first invariant
 * failure or wire fault, or when the source runs dry. While a notice is open, AwaitAnswer keeps
 * executing steps inside it, so steps nest, and the trace indents them two spaces per level.
 */
#include "walker.h"

#include <QFile>

#include "cnc.h"
#include "exploreprograms.h"
#include "explorerig.h"
#include "mlt.h"
#include "walkgen.h"

namespace {

// Notices open inside notices no deeper than this.
constexpr int MaxDepth = 40;

// True only if the file opens and every byte is written; a short write counts as failure.
bool WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Makes wire bytes readable on one line: carriage returns are dropped, a newline shows as "|", and
// other control or non-ASCII bytes show as two hex digits in angle brackets. For example "ok\r\n"
// gives "ok|" and byte 0x18 gives "<18>".
QString Printable(const QByteArray& bytes) {
  QString text;
  for (const char c : bytes) {
    const auto u = static_cast<unsigned char>(c);
    if (u == '\r') continue;
    if (u == '\n')
      text += QStringLiteral("|");
    else if (u < 0x20 || u >= 0x7F)
      text += QStringLiteral("<%1>").arg(u, 2, 16, QLatin1Char('0'));
    else
      text += QLatin1Char(c);
  }
  return text;
}

// Folder "/x" and name "facing" give "/x/facing.gcode".
QString ProgramPath(const QString& folder, const QString& name) {
  return folder + QStringLiteral("/") + name + QStringLiteral(".gcode");
}

}  // namespace

TWalker::TWalker() = default;
// The checks hold references to the rig and the mirror, and the mirror to the rig's sender, so
// they are freed in reverse order of creation.
TWalker::~TWalker() {
  // The sender's handlers point into the mirror.
  if (Rig) {
    Rig->Sender.OnSenderStatusChange = nullptr;
    Rig->Sender.OnToolChangeRequest = nullptr;
  }
  Checks.reset();
  Panel.reset();
  Rig.reset();
}

// Either an invariant the checks recorded or a fault the rig saw on the wire; this needs Start to
// have created both.
bool TWalker::Failed() const {
  return Checks->Failure.has_value() || !Rig->WireFault.isEmpty();
}

// The ignore list is copied before any event can reach the checks. The new-board hook is installed
// before Rig->Start so that the first board already reports the lines it takes. The port's write
// hook is set only after Rig->Start succeeds.
bool TWalker::Start(QString* error) {
  Rig = std::make_unique<TExploreRig>();
  Panel = std::make_unique<TPanelMirror>(Rig->Sender, *this);
  Checks = std::make_unique<TWalkChecks>(*Rig, *Panel);
  Checks->Ignored = Ignored;
  Rig->OnNewBoard = [this](TGrblSim& model) {
    model.OnLineTaken = [this](const char* line, qsizetype size) {
      Checks->Taken(QString::fromLatin1(line, size));
    };
    Checks->NewBoard();
  };
  Rig->OnControllerOutput = [this](const QByteArray& bytes) {
    if (OnWire) OnWire(QStringLiteral("%1 < %2").arg(Rig->Now()).arg(Printable(bytes)));
    Checks->ControllerOutput(bytes);
  };
  Rig->OnOkLost = [this](qint64 line) { Checks->OkLost(line); };
  Rig->OnStray = [this](qint64 line, const QString& text) { Checks->Stray(line, text); };
  Rig->OnSlice = [this] {
    Panel->Tick();
    Checks->Slice();
  };
  if (!Rig->Start(error)) return false;
  Rig->Port()->OnWrite = [this](const QByteArray& data) {
    if (OnWire) OnWire(QStringLiteral("%1 > %2").arg(Rig->Now()).arg(Printable(data)));
    Checks->Written(data);
  };
  Panel->Connect();
  // The panel found that the controller holds more than it counts as sent.
  auto countMismatch = Rig->Link()->OnCountMismatch;
  Rig->Link()->OnCountMismatch = [this, countMismatch](const QString& problem) {
    Checks->CountMismatchFound();
    if (countMismatch) countMismatch(problem);
  };
  Panel->OnToolPrompt = [this](const QString& line) { Checks->ToolPrompt(line); };
  Panel->OnProgramLoaded = [this] { Checks->ProgramLoaded(Loaded); };
  // Accepting a tool offer counts as asking for the loaded program's offered tool. Declining a
  // hold or tool-change notice is the operator's Stop, which arms rest-after-stop.
  Panel->OnNoticeAnswered = [this](TNoticeKind kind, bool accepted) {
    if (kind == TNoticeKind::ToolOffer && accepted && Loaded)
      Checks->ToolAsked(QStringLiteral("T%1").arg(Loaded->OfferedTool()));
    if ((kind == TNoticeKind::Hold || kind == TNoticeKind::ToolChange) && !accepted)
      Checks->StopOrReset(QStringLiteral("the %1's Stop").arg(NoticeName(kind)));
  };

  TGCodeSender& sender = Rig->Sender;
  sender.Messages.OnChange = [this] {
    if (OnWire)
      OnWire(QStringLiteral("%1 message: %2").arg(Rig->Now()).arg(Rig->Sender.Messages.Last()));
  };
  // Each catalog loads only if its file is in the working folder; the sixth character, 'e' or 'a',
  // chooses the error or the alarm catalog.
  for (const char* name : {"grbl_error.txt", "grbl_alarm.txt"}) {
    if (!QFile::exists(QLatin1String(name))) continue;
    auto catalog = std::make_unique<TMLT>(QLatin1String(name));
    catalog->Column = 1;
    (name[5] == 'e' ? sender.ErrorCatalog : sender.AlarmCatalog) = std::move(catalog);
  }
  const QString folder = Rig->Folder();
  // Each walk program is written with CRLF line endings, so the panel loads the same text the
  // generator describes.
  for (const TWalkProgram& program : WalkPrograms()) {
    QByteArray text;
    for (const TWalkLine& line : program.Lines) text += line.File + "\r\n";
    if (!WriteFile(ProgramPath(folder, program.Name), text)) {
      if (error) *error = QStringLiteral("cannot write the program %1").arg(program.Name);
      return false;
    }
  }
  const QString tools = folder + QStringLiteral("/grbl_tools.txt");
  if (!WriteFile(tools, WalkToolFile())) return false;
  sender.LoadTools(tools);
  // The panel starts with a program loaded, as it does with its default one.
  Loaded = FindWalkProgram(QStringLiteral("facing"));
  Panel->Load(ProgramPath(folder, Loaded->Name));
  Panel->Show();

  // Waits in 100 ms slices, at most 5 s of simulated time, for the link to be ready, to have a
  // state and to have nothing pending; only readiness is required to start.
  Rig->Pump();
  for (int i = 0; i < 50 && !(Rig->Link()->Ready && !Rig->Link()->State.isEmpty() &&
                              Rig->Link()->PendingCommands.empty());
       ++i)
    Rig->Advance(100);
  if (!Rig->Link()->Ready) {
    if (error) *error = QStringLiteral("the controller did not greet");
    return false;
  }
  return true;
}

// Steps holds every step drawn, including the one that failed. An invariant failure takes
// precedence over a wire fault, which is reported as "wire/rest".
TWalkOutcome TWalker::Walk(const std::function<std::optional<TWalkStep>()>& next) {
  TWalkOutcome outcome;
  if (!Start(&outcome.StartError)) return outcome;
  NextStep = next;
  while (!Failed() && ExecuteNext()) {
  }
  outcome.Steps = Done;
  if (Checks->Failure)
    outcome.Failure = Checks->Failure;
  else if (!Rig->WireFault.isEmpty())
    outcome.Failure = TWalkFailure{QStringLiteral("wire"), QStringLiteral("rest"), Rig->WireFault};
  outcome.Ignored = Checks->IgnoredSeen;
  return outcome;
}

// The cursor lives inside the mutable lambda; the steps are referenced, which holds because Walk
// finishes before this returns.
TWalkOutcome TWalker::Replay(const TWalkSteps& steps) {
  size_t at = 0;
  return Walk([&steps, at]() mutable -> std::optional<TWalkStep> {
    if (at >= steps.size()) return std::nullopt;
    return steps[at++];
  });
}

// Each draw sees a fresh view of the panel and the simulator, with the door taken as open when the
// 'D' pin is set; the source ends after stepCount draws.
TWalkOutcome TWalker::RandomWalk(quint64 seed, int stepCount) {
  TStepGenerator generator(seed);
  int drawn = 0;
  return Walk([this, &generator, &drawn, stepCount]() -> std::optional<TWalkStep> {
    if (drawn >= stepCount) return std::nullopt;
    ++drawn;
    TWalkView view;
    view.NoticeOpen = Panel->NoticeOpen();
    view.BoardPresent = Rig->BoardPresent();
    view.DoorOpen = view.BoardPresent && Rig->Model().Pins().contains(u'D');
    view.State = view.BoardPresent ? Rig->Model().StateText() : QString();
    view.ProgramLines = Rig->Sender.LineCount();
    return generator.Next(view);
  });
}

// The step is recorded before it is applied, so replaying Done reproduces a failing walk. This
// returns false only when the source is exhausted.
bool TWalker::ExecuteNext() {
  const std::optional<TWalkStep> step = NextStep();
  if (!step) return false;
  Done.push_back(*step);
  if (OnTrace) OnTrace(QStringLiteral("%1%2").arg(QString(Depth * 2, u' '), step->ToText()));
  Apply(*step);
  if (!Failed()) Checks->AfterStep();
  return true;
}

// If the source ends, MaxDepth is reached or a check fails before the notice is answered, the
// notice is closed as declined, so its caller proceeds as after a Stop.
void TWalker::AwaitAnswer(TNotice& notice) {
  ++Depth;
  if (OnTrace)
    OnTrace(
        QStringLiteral("%1[%2 opens]").arg(QString(Depth * 2 - 2, u' '), NoticeName(notice.Kind)));
  while (!notice.Answered && Depth < MaxDepth && !Failed() && ExecuteNext()) {
  }
  if (!notice.Answered) {  // the walk ends: the notice is closed
    notice.Answered = true;
    notice.Accepted = false;
  }
  --Depth;
}

// A step dropped here stays in Done but changes nothing; fault steps that are not operator actions
// pass even while a notice is open. OperatorMayMove is noted before the step runs.
void TWalker::Apply(const TWalkStep& step) {
  const bool answer = step.Kind == TStepKind::Continue || step.Kind == TStepKind::Stop;
  // A notice is modal: the operator can only answer it.
  if (step.IsOperator() && !answer && Panel->NoticeOpen()) return;
  if (answer && !Panel->NoticeOpen()) return;
  if (step.MayMove()) Checks->OperatorMayMove();
  RunStep(step);
  Rig->Pump();
}

// Pins are kept as a string of letters; removing before adding keeps each letter at most once.
// Without a board this does nothing.
void TWalker::SetPin(QChar pin, bool on) {
  if (!Rig->BoardPresent()) return;
  QString pins = Rig->Model().Pins();
  pins.remove(pin);
  if (on) pins += pin;
  Rig->Model().SetPins(pins);
  Rig->Pump();
}

// Each edge is pumped separately, so the simulator sees the pin high before it drops.
void TWalker::PinPulse(QChar pin) {
  SetPin(pin, true);
  SetPin(pin, false);
}

void TWalker::RunStep(const TWalkStep& step) {
  TGCodeSender& sender = Rig->Sender;
  switch (step.Kind) {
    // Run and Play pump before RunAskDone so that the checks see whether the sender acted; RunFrom
    // passes false for checkStuck and skips that report.
    case TStepKind::Run:
      Checks->RunAsked(true, -1);
      Panel->Run();
      Rig->Pump();
      Checks->RunAskDone(step.ToText());
      break;
    case TStepKind::RunFrom:
      Checks->RunAsked(false, -1);
      Panel->RunFromLine(step.Number);
      break;
    case TStepKind::Play:
      Checks->RunAsked(true, step.Number);
      // A line past the program's end is not played, but the ask is still reported.
      if (step.Number < sender.LineCount()) Panel->PlayOne(step.Number);
      Rig->Pump();
      Checks->RunAskDone(step.ToText());
      break;
    case TStepKind::Hold:
      Panel->Hold();
      break;
    case TStepKind::Continue:
    case TStepKind::Stop:
      Panel->Answer(step.Kind == TStepKind::Continue);
      break;
    case TStepKind::SoftReset:
      Checks->OperatorReset();
      Panel->SoftReset();
      break;
    case TStepKind::KillAlarm:
      Panel->KillAlarm();
      break;
    case TStepKind::Home:
      Panel->Home();
      break;
    case TStepKind::Jog:
      Panel->Jog(step.Text, step.Number, [this](double ms) { Rig->Advance(ms); });
      break;
    case TStepKind::Select:
      Checks->ToolAsked(step.Text);
      Panel->SelectTool(step.Text);
      break;
    // Loaded is set before loading because the panel's loaded callback hands it to the checks; it
    // is restored if the load fails.
    case TStepKind::Load: {
      const TWalkProgram* program = FindWalkProgram(step.Text);
      if (!program) break;
      const TWalkProgram* before = Loaded;
      Loaded = program;
      if (!Panel->Load(ProgramPath(Rig->Folder(), program->Name))) Loaded = before;
      break;
    }
    case TStepKind::Type:
      Panel->Type(step.Text);
      break;
    case TStepKind::DoorOpen:
      SetPin(u'D', true);
      break;
    case TStepKind::DoorClose:
      SetPin(u'D', false);
      break;
    case TStepKind::Limit:
      PinPulse(u'Z');
      break;
    case TStepKind::LoseOk:
      if (Rig->BoardPresent()) Rig->Model().Faults().LoseOkLine = Rig->Model().LineCount() + 1;
      break;
    case TStepKind::ErrorNext:
      if (Rig->BoardPresent()) Rig->Model().Faults().ErrorLine = Rig->Model().LineCount() + 1;
      break;
    case TStepKind::Stray:
      if (!Rig->BoardPresent()) break;
      Rig->Model().Faults().StrayLine = Rig->Model().LineCount() + 1;
      Rig->Model().Faults().StrayText = step.Text.toLatin1();
      break;
    case TStepKind::CountWrong:
      // As many bytes as a line of the programs: the panel's count and the
      // controller's then differ by more than the firmware's slack.
      if (Rig->BoardPresent()) Rig->Model().Faults().ReceiveMiscount = 20;
      break;
    // The checks learn of the loss before the port goes, so anything written afterwards is not
    // expected to arrive.
    case TStepKind::PortLoss:
      Checks->PortLost();
      Rig->DropPort();
      break;
    case TStepKind::PortBack:
      Rig->PlugBack();
      break;
    case TStepKind::ControllerReset:
      // Someone's reset at the controller, not the panel's.
      Checks->OperatorReset();
      PinPulse(u'R');
      break;
    case TStepKind::Advance:
      Rig->Advance(step.Number);
      break;
  }
}
