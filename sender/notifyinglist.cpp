#include "notifyinglist.h"

void TNotifyingStringList::Add(const QString& text) {
  Items.append(text);
  if (OnChange) OnChange();
}
