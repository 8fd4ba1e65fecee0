#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

// The communication log shown by the terminal window. It keeps only the
// newest Capacity entries (10,000 by default) in a ring, so a long program
// neither fills memory nor slows the acknowledgements: Add is constant time.
// OnAdd lets a view follow every entry; OnClear tells it the log was cleared.
class TCommLog {
 public:
  static constexpr qsizetype DefaultCapacity = 10000;
  explicit TCommLog(qsizetype capacity = DefaultCapacity);

  void Add(const QString& text);
  void Clear();
  // Entries kept, at most Capacity; At(0) is the oldest kept entry.
  qsizetype Count() const { return Size; }
  const QString& At(qsizetype index) const;
  QString Last() const { return Size ? At(Size - 1) : QString(); }
  QStringList Lines() const;
  qsizetype Capacity() const { return qsizetype(Ring.size()); }
  // Entries added since creation or the last Clear, including dropped ones.
  qint64 TotalAdded() const { return Added; }

  std::function<void(const QString& text)> OnAdd;
  std::function<void()> OnClear;

 private:
  std::vector<QString> Ring;
  qsizetype Start = 0;  // index in Ring of the oldest entry
  qsizetype Size = 0;
  qint64 Added = 0;
};
