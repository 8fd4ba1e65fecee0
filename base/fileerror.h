#pragma once

#include <QByteArrayList>
#include <QString>
#include <QStringList>
#include <stdexcept>

// A file that could not be read or written; the message names the file.
class TFileError : public std::runtime_error {
 public:
  TFileError(const QString& fileName, const QString& problem);
  QString FileName;
};

enum class TTextCodec { Utf8, Windows1251 };

// Every line of a text file as its bytes (LF, CR LF or CR line breaks; a
// final line break adds no empty line). Throws TFileError when it cannot be
// read.
QByteArrayList ReadRawLines(const QString& fileName);
// The same lines as text.
QStringList ReadTextLines(const QString& fileName, TTextCodec codec = TTextCodec::Utf8);
