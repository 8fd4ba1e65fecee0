#pragma once

// The lathe programs and the tool table of the exploration walk, each
// program line with the text the controller must get for it, worked out by
// hand: comments and spaces out, ";" ends the line, a "%" line and an empty
// line send nothing, a tool line goes without its M6 word.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <vector>

struct TWalkLine {
  QByteArray File;  // the line as the file holds it (Latin-1)
  QString Wire;     // what reaches the controller; empty: nothing is sent
  int Tool = -1;    // the tool number of a tool line, else -1
  // The stock build lacks what the line asks for (mist): the panel sends
  // nothing for it, and a run stops before it.
  bool BuildLacks = false;
};

struct TWalkProgram {
  QString Name;  // the file name without ".gcode"; "shaft.T3" offers tool 3
  std::vector<TWalkLine> Lines;
  int OfferedTool() const;  // the number after ".T", or -1
  // Index of the line whose controller text is wire, or -1.
  qsizetype LineOfWire(const QString& wire) const;
};

struct TWalkTool {
  QString ID;
  std::array<double, 3> Offset;
};

const std::vector<TWalkProgram>& WalkPrograms();
const TWalkProgram* FindWalkProgram(const QString& name);
const std::vector<TWalkTool>& WalkTools();
const TWalkTool* FindWalkTool(const QString& id);
// The tool file for the table above.
QByteArray WalkToolFile();
