// The tool table of TGCodeSender and the tool offset command.
#include "cnc.h"
#include "gcodesender.h"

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

QString TGCodeSender::ToolOffsetCommand(const TCNCTool* tool) const {
  if (!tool || tool->ID.isEmpty() || !CNC) return QString();
  const TCNCTool& current = CurrentTool ? *CurrentTool : *NoTool;
  TAxisTriple position;
  if (current.ID.isEmpty()) {
    // First tool after start-up or a reset: the reference tool's offsets
    // come on top of the new tool's.
    const TAxisTriple reference = ReferenceTool ? ReferenceTool->Offset : TAxisTriple();
    position = AddTriples(AddTriples(CNC->CurrentWorkPos(), reference), tool->Offset);
  } else if (tool->ID != current.ID) {
    position = SubtractTriples(AddTriples(CNC->CurrentWorkPos(), tool->Offset), current.Offset);
  } else {
    return QString();
  }
  return QStringLiteral("G92 X%1 Y%2 Z%3")
      .arg(FloatToStrC(position.X, 3), FloatToStrC(position.Y, 3), FloatToStrC(position.Z, 3));
}

bool TGCodeSender::ApplyToolOffset(const TCNCToolPtr& tool) {
  if (!tool || tool->ID.isEmpty() || !CNC) return false;
  const QString command = ToolOffsetCommand(tool.get());
  if (command.isEmpty()) return true;  // in force already
  if (CNC->SendCommand(command, QStringLiteral("#tooloffset") + tool->ID)) {
    CurrentTool = tool;
    return true;
  }
  const QString why = RefusalReason(command);
  Messages.Add(QStringLiteral("GSENDER: TOOL %1 NOT SET, ITS OFFSET LINE WAS NOT SENT: %2")
                   .arg(tool->ID, why));
  return false;
}

void TGCodeSender::ApplyToolAt(qsizetype index) {
  if (index >= 0 && index < qsizetype(Tools.size())) ApplyToolOffset(Tools[size_t(index)]);
}
