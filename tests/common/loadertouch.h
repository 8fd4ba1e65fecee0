#pragma once

#include "frmloadfile.h"
#include "picturebutton.h"

// Touches the file loader's entry with this text, then Load; false when the
// list has no such entry.
inline bool OpenEntry(TfrmLoadFile* loader, const QString& entry) {
  const int row = int(loader->Entries().indexOf(entry));
  if (row < 0) return false;
  loader->SelectEntry(row);
  loader->btnLoad->click();
  return true;
}
