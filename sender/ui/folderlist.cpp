#include "folderlist.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <algorithm>

#include "textutil.h"

namespace {

bool IsDigit(QChar c) {
  return c >= u'0' && c <= u'9';
}

// Compares the digit runs starting at a[i] and b[j] by value and moves both
// indexes past them; 0 when the values are equal.
int CompareNumbers(QStringView a, qsizetype& i, QStringView b, qsizetype& j) {
  while (i < a.size() && a[i] == u'0' && i + 1 < a.size() && IsDigit(a[i + 1])) ++i;
  while (j < b.size() && b[j] == u'0' && j + 1 < b.size() && IsDigit(b[j + 1])) ++j;
  qsizetype endA = i, endB = j;
  while (endA < a.size() && IsDigit(a[endA])) ++endA;
  while (endB < b.size() && IsDigit(b[endB])) ++endB;
  int order = 0;
  if (endA - i != endB - j) {
    order = endA - i < endB - j ? -1 : 1;
  } else {
    for (qsizetype k = 0; k < endA - i && order == 0; ++k)
      if (a[i + k] != b[j + k]) order = a[i + k] < b[j + k] ? -1 : 1;
  }
  i = endA;
  j = endB;
  return order;
}

int NaturalCompare(QStringView a, QStringView b) {
  qsizetype i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (IsDigit(a[i]) && IsDigit(b[j])) {
      if (const int order = CompareNumbers(a, i, b, j)) return order;
      continue;
    }
    const char16_t x = a[i].toCaseFolded().unicode();
    const char16_t y = b[j].toCaseFolded().unicode();
    if (x != y) return x < y ? -1 : 1;
    ++i;
    ++j;
  }
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

void SortNaturally(QStringList& names) {
  std::sort(names.begin(), names.end(),
            [](const QString& a, const QString& b) { return NaturalLess(a, b); });
}

}  // namespace

bool NaturalLess(QStringView a, QStringView b) {
  if (const int order = NaturalCompare(a, b)) return order < 0;
  return a.compare(b) < 0;
}

QStringView FileExtension(QStringView fileName) {
  const qsizetype point = fileName.lastIndexOf(u'.');
  if (point < 0 || point + 1 == fileName.size()) return {};
  return fileName.mid(point);
}

bool ListFolder(const QString& folder, const QString& extensions, QStringList& items) {
  items.clear();
  const QFileInfo info(folder);
  const bool readable = info.isDir() && info.isReadable() && info.isExecutable();
  QStringList folders;
  QStringList files;
  if (readable) {
    QDirIterator entries(folder, QDir::Dirs | QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    while (entries.hasNext()) {
      entries.next();
      const QFileInfo entry = entries.fileInfo();
      const QString name = entry.fileName();
      if (entry.isDir()) {
        if (!name.startsWith(u'.')) folders.append(name);
      } else {
        const QStringView extension = FileExtension(name);
        if (!extension.isEmpty() && extensions.contains(extension)) files.append(name);
      }
    }
  }
  SortNaturally(folders);
  SortNaturally(files);
  items.reserve(1 + folders.size() + files.size());
  items.append(QStringLiteral(".."));
  items.append(folders);
  items.append(files);
  return readable;
}

QStringList DriveList() {
  QStringList mounted;
  ListDrives(-1, mounted);
  QStringList drives;
  for (const QString& path : mounted)
    if (QFileInfo(path).isDir()) drives.append(CleanFolder(path));
  return drives;
}

bool IsDriveRoot(const QString& folder, const QStringList& drives) {
  const QString clean = CleanFolder(folder);
  return QDir(clean).isRoot() || drives.contains(clean);
}

QString CleanFolder(const QString& folder) {
  return QDir::cleanPath(QDir(folder).absolutePath());
}
