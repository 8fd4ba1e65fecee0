#pragma once

#include <QString>
#include <vector>

#include "gcodeline.h"

// The program as a list of lines: saving, numbering and finding them.

// Writes each line's text followed by CR LF, atomically (TSafeFile).
// Throws TFileError.
void SaveProgramLines(const std::vector<TGCodeLine>& lines, const QString& fileName);
// Gives every line its index as number.
void RenumberProgramLines(std::vector<TGCodeLine>& lines);
// The index of the first line carrying tag (its NumberText(); an empty tag
// finds the first line without a number), -1 when none does.
qsizetype FindProgramLine(const std::vector<TGCodeLine>& lines, const QString& tag);
// The cleaned text of a line (StripGCodeText) as a string.
QString StrippedLineText(const TGCodeLine& line);
