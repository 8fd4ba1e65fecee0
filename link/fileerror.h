#pragma once

#include <QString>
#include <QStringList>
#include <stdexcept>

// A file that could not be read or written; the message names the file.
class TFileError : public std::runtime_error {
 public:
  TFileError(const QString& fileName, const QString& problem);
  QString FileName;
};

// Every line of a text file (UTF-8; LF, CR LF or CR line breaks; a final
// line break adds no empty line). Throws TFileError when it cannot be read.
QStringList ReadTextLines(const QString& fileName);
