/*
 * Keeps the newest entries in a fixed ring. Start marks the oldest entry and Size how many are
 * held; once the ring is full, each Add overwrites the oldest entry and moves Start forward.
 */
#include "commlog.h"

#include <algorithm>

// A capacity below one is raised to one, so the modulo in Add and At never divides by zero.
TCommLog::TCommLog(qsizetype capacity) : Ring(size_t(std::max<qsizetype>(capacity, 1))) {}

void TCommLog::Add(const QString& text) {
  const qsizetype capacity = Capacity();
  if (Size < capacity) {
    Ring[size_t((Start + Size) % capacity)] = text;
    ++Size;
  } else {
    Ring[size_t(Start)] = text;  // the oldest entry makes room
    Start = (Start + 1) % capacity;
  }
  ++Added;
  if (OnAdd) OnAdd(text);
}

void TCommLog::Clear() {
  for (QString& entry : Ring) entry = QString();
  Start = 0;
  Size = 0;
  Added = 0;
  if (OnClear) OnClear();
}

const QString& TCommLog::At(qsizetype index) const {
  return Ring[size_t((Start + index) % Capacity())];
}

QStringList TCommLog::Lines() const {
  QStringList lines;
  lines.reserve(Size);
  for (qsizetype i = 0; i < Size; ++i) lines.append(At(i));
  return lines;
}
