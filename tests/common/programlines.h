#pragma once

#include <QByteArray>
#include <vector>

#include "gcodeline.h"

// The lines of a program given as text joined with LF, numbered from 0, as
// the loader would give them.
inline std::vector<TGCodeLine> ProgramLines(const QByteArray& text) {
  std::vector<TGCodeLine> lines;
  for (const QByteArray& line : text.split('\n'))
    lines.emplace_back(line.toStdString(), qint32(lines.size()));
  return lines;
}
