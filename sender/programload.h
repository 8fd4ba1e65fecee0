#pragma once

#include <QString>
#include <QTimer>
#include <vector>

#include "gcodeline.h"
#include "linefault.h"
#include "programreader.h"

// A program being loaded in steps (TGCodeSender::BeginLoadProgram): the
// reader, the lines the controller cannot take found so far, and the timer
// that runs the steps. Once the program is in force, the one it replaced is
// freed in steps as well.
struct TProgramLoad {
  // Throws TFileError when the file cannot be opened.
  explicit TProgramLoad(const QString& fileName) : FileName(fileName), Reader(fileName) {
    Reader.OnLine = [this](const TGCodeLine& line) { Unsendable.Add(line); };
  }

  const QString FileName;
  TProgramReader Reader;
  TUnsendableLines Unsendable;
  QTimer Steps;
  std::vector<TGCodeLine> Replaced;  // the program before, being freed
  bool Releasing = false;
};
