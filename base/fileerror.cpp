/*
 * TFileError carries the file name and a "name: problem" message. ReadRawLines reads the whole
 * file at once and splits it on LF, CR LF or CR. ReadTextLines decodes each line as UTF-8 or
 * Windows-1251.
 */
#include "fileerror.h"

#include <QFile>

#include "codepage1251.h"

TFileError::TFileError(const QString& fileName, const QString& problem)
    : std::runtime_error(QStringLiteral("%1: %2").arg(fileName, problem).toStdString()),
      FileName(fileName) {}

QByteArrayList ReadRawLines(const QString& fileName) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly))
    throw TFileError(fileName, QStringLiteral("cannot be read (%1)").arg(file.errorString()));
  const QByteArray bytes = file.readAll();
  // A read that fails after the file opened also throws, rather than returning partial lines.
  if (file.error() != QFileDevice::NoError)
    throw TFileError(fileName, QStringLiteral("cannot be read (%1)").arg(file.errorString()));

  QByteArrayList lines;
  qsizetype start = 0;
  const qsizetype size = bytes.size();
  for (qsizetype i = 0; i < size; ++i) {
    const char c = bytes[i];
    if (c != '\n' && c != '\r') continue;
    lines.append(bytes.mid(start, i - start));
    // A CR directly followed by LF counts as one break, so "a\r\nb\r" gives the lines "a" and "b".
    if (c == '\r' && i + 1 < size && bytes[i + 1] == '\n') ++i;
    start = i + 1;
  }
  // Text after the last break becomes the final line; an empty file gives an empty list.
  if (start < size) lines.append(bytes.mid(start, size - start));
  return lines;
}

QStringList ReadTextLines(const QString& fileName, TTextCodec codec) {
  QStringList lines;
  for (const QByteArray& line : ReadRawLines(fileName))
    lines.append(codec == TTextCodec::Windows1251 ? FromWindows1251(line)
                                                  : QString::fromUtf8(line));
  return lines;
}
