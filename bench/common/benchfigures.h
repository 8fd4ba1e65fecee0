#pragma once

#include <QByteArray>
#include <QFile>
#include <cstdio>
#include <cstring>

// What every benchmark prints and measures.

// One figure as a "name = value" line.
inline void Print(const char* name, double value) {
  std::printf("%s = %.6g\n", name, value);
}

// A figure of /proc/self/status in kB ("VmRSS:", "VmHWM:"); 0 when unknown.
inline qint64 StatusKb(const char* key) {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith(key))
      return line.mid(qsizetype(std::strlen(key))).trimmed().split(' ')[0].toLongLong();
  return 0;
}
