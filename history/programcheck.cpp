/*
 * Decides whether a recorded run's program may be loaded again by comparing the file as it is now
 * with the size and hexadecimal SHA-256 checksum kept in the record. The refusal text is empty
 * when nothing differs.
 */
#include "programcheck.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

QByteArray FileChecksum(const QString& fileName) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) return QByteArray();
  QCryptographicHash hash(QCryptographicHash::Sha256);
  // A read that fails partway gives an empty result, just as a file that cannot be opened does.
  if (!hash.addData(&file)) return QByteArray();
  return hash.result().toHex();
}

QString ReloadRefusal(const TRunRecord& record) {
  if (record.FileName.isEmpty()) return QStringLiteral("THE RUN NAMES NO PROGRAM FILE");
  const QFileInfo info(record.FileName);
  if (!info.exists())
    return QStringLiteral("THE PROGRAM %1 IS GONE, NOT LOADED").arg(record.FileName);
  if (!info.isFile())
    return QStringLiteral("THE PROGRAM %1 IS NO LONGER A FILE, NOT LOADED").arg(record.FileName);
  // The size is compared before hashing, so a changed length refuses without reading the whole
  // file.
  if (info.size() != record.FileSize)
    return QStringLiteral(
               "THE PROGRAM %1 HAS CHANGED SINCE THE RUN (%2 BYTES THEN, %3 NOW), NOT LOADED")
        .arg(record.FileName)
        .arg(record.FileSize)
        .arg(info.size());
  const QByteArray now = FileChecksum(record.FileName);
  if (now.isEmpty())
    return QStringLiteral("THE PROGRAM %1 CANNOT BE READ, NOT LOADED").arg(record.FileName);
  if (now != record.Checksum)
    return QStringLiteral(
               "THE PROGRAM %1 HAS CHANGED SINCE THE RUN (SAME SIZE, OTHER CONTENT), NOT LOADED")
        .arg(record.FileName);
  return QString();
}
