/*
 * Appends the entry, then calls the listener if one is set.
 */
#include "notifyinglist.h"

void TNotifyingStringList::Add(const QString& text) {
  Items.Add(text);
  if (OnChange) OnChange();
}
