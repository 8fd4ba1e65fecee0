// The tool table of TGCodeSender and the tool offset command.
#include "cnc.h"
#include "gcodesender.h"
#include "grblprotocol.h"

void TGCodeSender::LoadTools(const QString& fileName) {
  const QStringList problems = LoadToolFile(fileName, ToolPictureFolder, Tools, SkippedToolLines);
  SetReferenceTool();
  if (problems.isEmpty()) return;
  QString message = QStringLiteral("GSENDER: %1").arg(problems.first());
  if (problems.size() > 1)
    message += QStringLiteral(", and %1 more bad lines").arg(problems.size() - 1);
  Messages.Add(message +
               QStringLiteral("; bad lines hold no tool and stay in the file as they are"));
}

void TGCodeSender::SetReferenceTool() {
  ReferenceTool = FindToolByID(QStringLiteral("TBS"), Tools);
  if (!ReferenceTool) {
    ReferenceTool = std::make_shared<TCNCTool>();
    ReferenceTool->ID = QStringLiteral("TBS");
  }
}

void TGCodeSender::SaveTools(const QString& fileName) const {
  SaveToolFile(fileName, Tools, SkippedToolLines);
}

TCNCToolPtr TGCodeSender::ToolByNumber(int number) const {
  return FindToolByNumber(number, Tools);
}

namespace {

double SettingNumber(const TCNC& cnc, const char* number) {
  bool ok = false;
  const double value = cnc.GetSettingValue(QString::fromLatin1(number)).toDouble(&ok);
  return ok ? value : 0;
}

}  // namespace

QString TGCodeSender::ToolOffsetCommand(const TCNCTool* tool) const {
  return ToolOffsetLine(tool).Command;
}

TGCodeSender::TToolOffsetLine TGCodeSender::ToolOffsetLine(const TCNCTool* tool) const {
  if (!tool || tool->ID.isEmpty() || !CNC) return {};
  const TCNCTool& current = CurrentTool ? *CurrentTool : *NoTool;
  if (!current.ID.isEmpty() && tool->ID == current.ID) return {};
  // The controller works the offset out from its parser's exact point, not
  // from the whole steps it reports.
  const TAxisTriple stepsPerMm{SettingNumber(*CNC, "100"), SettingNumber(*CNC, "101"),
                               SettingNumber(*CNC, "102")};
  const TAxisTriple here = Parser.WorkPosition(CNC->CurrentWorkPos(), stepsPerMm);
  TAxisTriple position;
  if (current.ID.isEmpty()) {
    // First tool after start-up or a reset: the reference tool's offsets
    // come on top of the new tool's.
    const TAxisTriple reference = ReferenceTool ? ReferenceTool->Offset : TAxisTriple();
    position = AddTriples(AddTriples(here, reference), tool->Offset);
  } else {
    position = SubtractTriples(AddTriples(here, tool->Offset), current.Offset);
  }
  return {
      QStringLiteral("G92 X%1 Y%2 Z%3")
          .arg(FloatToStrC(position.X, 3), FloatToStrC(position.Y, 3), FloatToStrC(position.Z, 3)),
      SubtractTriples(position, here)};
}

bool TGCodeSender::ApplyToolOffset(const TCNCToolPtr& tool) {
  // The newest choice counts: a tool still waiting for rest gives way, also
  // to one the table lacks.
  if (ToolChange.State() != tcsPrompting) ToolChange.Offer.reset();
  if (!tool || tool->ID.isEmpty() || !CNC) return false;
  if (ToolOffsetCommand(tool.get()).isEmpty()) return true;  // in force already
  // The prompt of a tool change opens only with the machine at rest, and
  // nothing moves it while the prompt is open.
  if (ToolChange.State() == tcsPrompting) return SendToolOffset(tool);
  OperatorStarts();
  const QString refusal = RefuseToolOffset(*tool);
  if (!refusal.isEmpty()) {
    Messages.Add(refusal);
    return false;
  }
  if (ToolChange.Sync() == TToolChangeSequence::TSync::None && ToolChange.AtRest())
    return SendToolOffset(tool);
  // The machine may still move: the offset waits for it to stand.
  if (ToolChange.Sync() == TToolChangeSequence::TSync::None &&
      !ToolChange.StartSync(QLatin1String(ToolSyncTag), 0)) {
    Messages.Add(QStringLiteral("GSENDER: TOOL %1 NOT SET: %2")
                     .arg(tool->ID, RefusalReason(QStringLiteral("G4 P0"))));
    return false;
  }
  ToolChange.Offer = tool;
  Messages.Add(
      QStringLiteral("GSENDER: TOOL %1 IS SET AS SOON AS THE MACHINE STANDS").arg(tool->ID));
  return false;
}

// Why a tool's offsets cannot be applied now; empty when they can (at once
// or once the machine stands).
QString TGCodeSender::RefuseToolOffset(const TCNCTool& tool) const {
  const auto refused = [&tool](const QString& why) {
    return QStringLiteral("GSENDER: TOOL %1 NOT SET: %2").arg(tool.ID, why);
  };
  if (!CNC->Connected()) return refused(QStringLiteral("THERE IS NO CONNECTION TO THE CONTROLLER"));
  if (Run.Streaming() || ProgramOnMachine())
    return refused(QStringLiteral("A PROGRAM IS RUNNING; ITS TOOL LINES CHANGE TOOLS"));
  if (StoppingMachine()) return refused(QStringLiteral("THE MACHINE IS BEING STOPPED"));
  const QString& state = CNC->State;
  if (state == Grbl::Idle || state == Grbl::Run) return QString();
  if (state == Grbl::Jog)
    return refused(QStringLiteral("THE MACHINE IS JOGGING; CHOOSE THE TOOL AGAIN WHEN IT STANDS"));
  if (Grbl::IsSuspended(state))
    return refused(QStringLiteral("THE MACHINE IS HELD (%1); CONTINUE OR STOP FIRST").arg(state));
  if (state.isEmpty()) return refused(QStringLiteral("THE CONTROLLER HAS NOT REPORTED ITS STATE"));
  return refused(QStringLiteral("THE CONTROLLER IS IN %1").arg(state.toUpper()));
}

bool TGCodeSender::SendToolOffset(const TCNCToolPtr& tool) {
  const TToolOffsetLine line = ToolOffsetLine(tool.get());
  if (line.Command.isEmpty()) return true;
  if (ToolOffsetsUnknown) {
    Messages.Add(QStringLiteral("GSENDER: TOOL %1 NOT SET: THE CONTROLLER'S WORK OFFSET IS "
                                "UNKNOWN; RESET THE CONTROLLER FIRST")
                     .arg(tool->ID));
    return false;
  }
  const quint32 run = ToolChange.State() == tcsPrompting ? Run.Id : 0;
  const QString tag = QStringLiteral("#tooloffset") + tool->ID;
  if (Queue(line.Command, tag, run)) {
    OffsetCheck.Sent(tag, tool, CurrentTool, line.Shift);
    CurrentTool = tool;
    return true;
  }
  Messages.Add(QStringLiteral("GSENDER: TOOL %1 NOT SET, ITS OFFSET LINE WAS NOT SENT: %2")
                   .arg(tool->ID, RefusalReason(line.Command)));
  return false;
}

// Answers follow lines by order only; the work offset the controller
// reports says which tool's offsets are in force.
void TGCodeSender::FollowToolOffset() {
  const TToolOffsetCheck::TVerdict verdict = OffsetCheck.FollowReport();
  const TCNCToolPtr& tool = OffsetCheck.Tool();
  switch (verdict) {
    case TToolOffsetCheck::TVerdict::None:
      return;
    case TToolOffsetCheck::TVerdict::Taken:
      if (CurrentTool == tool) return;
      // Its refusal was another line's answer.
      CurrentTool = tool;
      break;
    case TToolOffsetCheck::TVerdict::Refused:
      if (CurrentTool != tool) return;
      // Its "ok" was another line's answer.
      CurrentTool = OffsetCheck.ToolBefore() ? OffsetCheck.ToolBefore() : NoTool;
      break;
    case TToolOffsetCheck::TVerdict::Unknown: {
      ToolOffsetsUnknown = true;
      CurrentTool = NoTool;
      Parser.Forget();
      const TAxisTriple& now = CNC->WorkOffset;
      const QString message =
          QStringLiteral(
              "GSENDER: THE CONTROLLER'S WORK OFFSET X%1 Z%2 IS NEITHER TOOL %3'S NOR "
              "THE ONE BEFORE IT; TOOLS WAIT FOR A RESET")
              .arg(FloatToStrC(now.X, 3), FloatToStrC(now.Z, 3), tool ? tool->ID : QString());
      if (Run.Streaming() || ProgramOnMachine()) {
        const bool onMachine = ProgramOnMachine();
        StopRun(message);
        if (onMachine && !StoppingMachine()) StopMachine();
      } else {
        Messages.Add(message);
      }
      return;
    }
  }
  // The parser's points follow the lines that seemed refused as well: the
  // one that meets the next report is taken then.
  Messages.Add(QStringLiteral("GSENDER: THE CONTROLLER'S WORK OFFSET SHOWS %1 IN FORCE")
                   .arg(CurrentTool->ID.isEmpty() ? QStringLiteral("NO TOOL")
                                                  : QStringLiteral("TOOL ") + CurrentTool->ID));
}

// The controller refused the G92 line: its offsets are those of the tool
// before. (A G92 goes out only with nothing pending, so it is the only one.)
void TGCodeSender::ToolOffsetRefused(const QString& tag) {
  if (!CurrentTool || tag != QStringLiteral("#tooloffset") + CurrentTool->ID) return;
  CurrentTool = OffsetCheck.ToolBefore() ? OffsetCheck.ToolBefore() : NoTool;
}

void TGCodeSender::ApplyToolAt(qsizetype index) {
  if (index >= 0 && index < qsizetype(Tools.size())) ApplyToolOffset(Tools[size_t(index)]);
}
