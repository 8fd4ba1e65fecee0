#pragma once

#include <QByteArray>
#include <QString>

#include "fileerror.h"

// Replaces a file so that nothing is ever lost: the data go to a new file in
// the same folder; only once every byte has been written and synced to the
// disk is it renamed over the original, and then the folder is synced. A
// full disk, a file-size limit, a killed process or a power cut therefore
// leave either the old file or the new one, never a part of either.
//
// Every failure throws TFileError naming the file and the reason; the
// original is then as it was. A symbolic link is kept: its target is
// replaced. The new file takes the original's permissions.
class TSafeFile {
 public:
  explicit TSafeFile(const QString& fileName);
  ~TSafeFile();
  TSafeFile(const TSafeFile&) = delete;
  TSafeFile& operator=(const TSafeFile&) = delete;

  void Write(const char* data, qint64 size);
  void Write(const QByteArray& bytes) { Write(bytes.constData(), bytes.size()); }
  // Syncs the data and puts the new file in the original's place.
  void Commit();

 private:
  [[noreturn]] void Fail(const QString& what, int error);
  void Discard();

  QString FileName;   // as the caller named it, for the messages
  QByteArray Target;  // the file replaced (a link's target)
  QByteArray Temporary;
  int Descriptor = -1;
  qint64 Written = 0;
  bool Committed = false;
};

// The whole file in one call.
void SaveFileSafely(const QString& fileName, const QByteArray& bytes);
