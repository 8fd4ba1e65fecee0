// The tool table of TGCodeSender and the tool offset command.
#include "cnc.h"
#include "gcodesender.h"

void TGCodeSender::LoadTools(const QString& fileName) {
  try {
    LoadToolFile(fileName, ToolPictureFolder, Tools);
  } catch (...) {
    SetReferenceTool();  // from the tools that could be read
    throw;
  }
  SetReferenceTool();
}

void TGCodeSender::SetReferenceTool() {
  ReferenceTool = FindToolByID(QStringLiteral("TBS"), Tools);
  if (!ReferenceTool) {
    ReferenceTool = std::make_shared<TCNCTool>();
    ReferenceTool->ID = QStringLiteral("TBS");
  }
}

void TGCodeSender::SaveTools(const QString& fileName) const {
  SaveToolFile(fileName, Tools);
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
    position = AddTriples(AddTriples(CNC->WorkPos, reference), tool->Offset);
  } else if (tool->ID != current.ID) {
    position = SubtractTriples(AddTriples(CNC->WorkPos, tool->Offset), current.Offset);
  } else {
    return QString();
  }
  return QStringLiteral("G92 X%1 Y%2 Z%3")
      .arg(FloatToStrC(position.X, 3), FloatToStrC(position.Y, 3), FloatToStrC(position.Z, 3));
}

void TGCodeSender::ApplyToolOffset(const TCNCToolPtr& tool) {
  const QString command = ToolOffsetCommand(tool.get());
  if (command.isEmpty()) return;
  CNC->SendCommand(command, QStringLiteral("#tooloffset") + tool->ID);
  CurrentTool = tool;
}

void TGCodeSender::ApplyToolAt(qsizetype index) {
  if (index >= 0 && index < qsizetype(Tools.size())) ApplyToolOffset(Tools[size_t(index)]);
}
