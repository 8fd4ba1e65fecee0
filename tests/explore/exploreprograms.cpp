#include "exploreprograms.h"

namespace {

TWalkLine L(const char* file, const char* wire, int tool = -1) {
  return {QByteArray(file), QString::fromLatin1(wire), tool};
}

TWalkLine NotOnThisBuild(const char* file, const char* wire) {
  return {QByteArray(file), QString::fromLatin1(wire), -1, true};
}

std::vector<TWalkProgram> MakePrograms() {
  std::vector<TWalkProgram> programs;
  // Facing with T1, then turning with T2: tool lines with and without M6,
  // comments holding bytes the controller takes as commands of its own, an
  // empty line, a dwell and an arc. "\xD8" is a diameter sign in Latin-1.
  programs.push_back(
      {QStringLiteral("facing"),
       {L("%", ""), L("(FACING, THEN TURNING WITH T2 - READY? GO!)", ""),
        L("G21 G18 G90 G94", "G21G18G90G94"), L("T1 M6 (FACING TOOL)", "T1", 1),
        L("M3 S800 M8", "M3S800M8"), L("G0 X-22 Z-2", "G0X-22Z-2"), L("G1 Z-4 F300", "G1Z-4F300"),
        L("G1 X-1 F200 ; FACE TO THE CENTRE!", "G1X-1F200"), L("", ""), L("G4 P0.4", "G4P0.4"),
        L("G0 X-21 Z-1", "G0X-21Z-1"), L("T2", "T2", 2), L("G0 X-20 Z-2.5", "G0X-20Z-2.5"),
        L("G1 Z-12 F250 (TURN \xD8"
          "20 ~)",
          "G1Z-12F250"),
        L("G2 X-24 Z-14 R3", "G2X-24Z-14R3"), L("G1 X-26 (SAFE?) Z-15", "G1X-26Z-15"),
        L("M5 M9", "M5M9"), L("G0 X-30 Z-5", "G0X-30Z-5"), L("%", "")}});
  // A short turning program offered with tool 3 at load.
  programs.push_back({QStringLiteral("shaft.T3"),
                      {L("(SHAFT, LOAD WITH T3)", ""), L("G21 G90", "G21G90"),
                       L("G0 X-8 Z-1", "G0X-8Z-1"), L("G1 Z-6 F400", "G1Z-6F400"),
                       L("G1 X-9.5 Z-7 F200", "G1X-9.5Z-7F200"), L("G0 X-12", "G0X-12")}});
  // A groove and a chamfer with T3 and T4, a long dwell and a G3 arc.
  programs.push_back(
      {QStringLiteral("groove"),
       {L("; GROOVE AND CHAMFER", ""), L("G21 G18 G90", "G21G18G90"),
        L("G0 X-12 Z-3 (START ~ HERE)", "G0X-12Z-3"), L("T3 (FINISHING TOOL)", "T3", 3),
        // The new tool's offsets move the work coordinates: the arc below
        // needs its start point set again.
        L("M3 S1200", "M3S1200"), L("G0 X-11 Z-3 (APPROACH)", "G0X-11Z-3"),
        L("G1 X-10 F120", "G1X-10F120"), L("G4 P1.5", "G4P1.5"), L("G3 X-12 Z-5 R2", "G3X-12Z-5R2"),
        L("G1 X-14 F200", "G1X-14F200"), L("T4 M06", "T4", 4), L("G0 X-16 Z-6", "G0X-16Z-6"),
        L("M5 G0 X-20", "M5G0X-20")}});
  // One long slow move: the machine runs for 30 s after the last answer.
  programs.push_back(
      {QStringLiteral("slow"),
       {L("G21 G90 (ONE LONG SLOW MOVE)", "G21G90"), L("G1 X-30 Z-5 F60", "G1X-30Z-5F60")}});
  // Mist coolant, which the stock build does not have.
  programs.push_back({QStringLiteral("mist"),
                      {L("G21 G90", "G21G90"), L("G0 X-4 Z-1", "G0X-4Z-1"),
                       NotOnThisBuild("M7 (MIST)", "M7"), L("G1 Z-3 F300", "G1Z-3F300")}});
  // Offers a tool the table does not have.
  programs.push_back(
      {QStringLiteral("spare.T9"), {L("G21 G90", "G21G90"), L("G0 X-2 Z-2", "G0X-2Z-2")}});
  return programs;
}

}  // namespace

int TWalkProgram::OfferedTool() const {
  const qsizetype at = Name.indexOf(QStringLiteral(".T"));
  if (at < 0) return -1;
  bool ok = false;
  const int number = Name.mid(at + 2).toInt(&ok);
  return ok ? number : -1;
}

qsizetype TWalkProgram::LineOfWire(const QString& wire) const {
  if (wire.isEmpty()) return -1;
  for (size_t i = 0; i < Lines.size(); ++i)
    if (Lines[i].Wire == wire) return qsizetype(i);
  return -1;
}

const std::vector<TWalkProgram>& WalkPrograms() {
  static const std::vector<TWalkProgram> programs = MakePrograms();
  return programs;
}

const TWalkProgram* FindWalkProgram(const QString& name) {
  for (const TWalkProgram& program : WalkPrograms())
    if (program.Name == name) return &program;
  return nullptr;
}

const std::vector<TWalkTool>& WalkTools() {
  // The reference tool is not at zero, so that the first change after a
  // reset shows whether it was counted.
  static const std::vector<TWalkTool> tools = {
      {QStringLiteral("TBS"), {0.5, 0, 1.0}},  {QStringLiteral("T1"), {1.25, 0, -2.4}},
      {QStringLiteral("T2"), {0.8, 0, -12.5}}, {QStringLiteral("T3"), {-0.35, 0, -8.15}},
      {QStringLiteral("T4"), {2.0, 0, -15.0}}, {QStringLiteral("T5"), {0.5, 0, -10.3}},
  };
  return tools;
}

const TWalkTool* FindWalkTool(const QString& id) {
  for (const TWalkTool& tool : WalkTools())
    if (tool.ID == id) return &tool;
  return nullptr;
}

QByteArray WalkToolFile() {
  QByteArray file;
  for (const TWalkTool& tool : WalkTools())
    file += tool.ID.toLatin1() + "|" + tool.ID.toLatin1() + " tool|" +
            QByteArray::number(tool.Offset[0], 'f', 3) + "," +
            QByteArray::number(tool.Offset[1], 'f', 3) + "," +
            QByteArray::number(tool.Offset[2], 'f', 3) + "|\r\n";
  return file;
}
