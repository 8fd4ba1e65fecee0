#pragma once

#include <QString>
#include <QStringList>
#include <functional>

#include "commlog.h"

// A list of texts, newest last, that notifies its one listener after every
// append. The sender's operator messages live in one. Like the
// communication log it keeps only the newest Capacity entries, so a
// controller that talks for weeks does not fill the memory.
class TNotifyingStringList {
 public:
  static constexpr qsizetype Capacity = TCommLog::DefaultCapacity;

  void Add(const QString& text);
  // Entries kept, at most Capacity; At(0) is the oldest kept entry.
  qsizetype Count() const { return Items.Count(); }
  // Entries added since creation, including those no longer kept.
  qint64 TotalAdded() const { return Items.TotalAdded(); }
  // The newest entry; empty text when there is none.
  QString Last() const { return Items.Last(); }
  const QString& At(qsizetype index) const { return Items.At(index); }
  QStringList All() const { return Items.Lines(); }

  std::function<void()> OnChange;

 private:
  TCommLog Items{Capacity};
};
