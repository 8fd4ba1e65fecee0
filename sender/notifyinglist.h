#pragma once

#include <QString>
#include <QStringList>
#include <functional>

// A list of texts, newest last, that notifies its one listener after every
// append. The sender's operator messages live in one.
class TNotifyingStringList {
 public:
  void Add(const QString& text);
  qsizetype Count() const { return Items.size(); }
  // The newest entry; empty text when there is none.
  QString Last() const { return Items.isEmpty() ? QString() : Items.last(); }
  const QString& At(qsizetype index) const { return Items.at(index); }
  const QStringList& All() const { return Items; }

  std::function<void()> OnChange;

 private:
  QStringList Items;
};
