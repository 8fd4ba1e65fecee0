/*
 * Builds a file error whose message reads "name: problem", and splits a file's bytes into UTF-8
 * lines at LF, CR or CR LF.
 */
#include "fileerror.h"

#include <QFile>

TFileError::TFileError(const QString& fileName, const QString& problem)
    : std::runtime_error(QStringLiteral("%1: %2").arg(fileName, problem).toStdString()),
      FileName(fileName) {}

QStringList ReadTextLines(const QString& fileName) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly))
    throw TFileError(fileName, QStringLiteral("cannot be read (%1)").arg(file.errorString()));
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError)
    throw TFileError(fileName, QStringLiteral("cannot be read (%1)").arg(file.errorString()));

  QStringList lines;
  qsizetype start = 0;
  const qsizetype size = bytes.size();
  for (qsizetype i = 0; i < size; ++i) {
    const char c = bytes[i];
    if (c != '\n' && c != '\r') continue;
    lines.append(QString::fromUtf8(bytes.constData() + start, i - start));
    // A CR directly followed by LF is one break, so no empty line appears between them.
    if (c == '\r' && i + 1 < size && bytes[i + 1] == '\n') ++i;
    start = i + 1;
  }
  // Text after the last break is a line too; a trailing break adds none.
  if (start < size) lines.append(QString::fromUtf8(bytes.constData() + start, size - start));
  return lines;
}
