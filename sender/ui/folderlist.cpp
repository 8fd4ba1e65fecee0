#include "folderlist.h"

#include <dirent.h>
#include <sys/stat.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "textutil.h"

namespace {

bool IsDigit(QChar c) {
  return c >= u'0' && c <= u'9';
}

// Appends c case folded, as UTF-8, whose byte order is the order of the
// characters.
void AppendFolded(std::string& key, QChar c) {
  char16_t code = c.unicode();
  if (code < 0x80) {
    key.push_back(char(code >= u'A' && code <= u'Z' ? code + 32 : code));
    return;
  }
  code = c.toCaseFolded().unicode();
  if (code < 0x800) {
    key.push_back(char(0xC0 | (code >> 6)));
  } else {
    key.push_back(char(0xE0 | (code >> 12)));
    key.push_back(char(0x80 | ((code >> 6) & 0x3F)));
  }
  key.push_back(char(0x80 | (code & 0x3F)));
}

// Bytes whose plain order is the natural order of name: case folded, and
// each run of digits written as a "0", the count of its digits without
// leading zeros, then those digits, so that a shorter number comes first
// and numbers still sort before letters.
std::string NaturalKey(QStringView name) {
  std::string key;
  key.reserve(size_t(name.size()) + 8);
  for (qsizetype i = 0; i < name.size();) {
    if (!IsDigit(name[i])) {
      AppendFolded(key, name[i++]);
      continue;
    }
    while (i + 1 < name.size() && name[i] == u'0' && IsDigit(name[i + 1])) ++i;
    qsizetype end = i;
    while (end < name.size() && IsDigit(name[end])) ++end;
    key.push_back('0');
    key.push_back(char(std::min<qsizetype>(end - i, 0xFF)));
    for (; i < end; ++i) key.push_back(char(name[i].unicode()));
  }
  return key;
}

// Sorting 10,000 names compares each about 14 times: the keys are made once.
void SortNaturally(QStringList& names) {
  struct TKeyed {
    std::string Key;
    qsizetype Index;
  };
  std::vector<TKeyed> keyed;
  keyed.reserve(size_t(names.size()));
  for (qsizetype i = 0; i < names.size(); ++i) keyed.push_back({NaturalKey(names[i]), i});
  std::sort(keyed.begin(), keyed.end(), [&names](const TKeyed& a, const TKeyed& b) {
    if (const int order = a.Key.compare(b.Key)) return order < 0;
    return names[a.Index] < names[b.Index];
  });
  QStringList sorted;
  sorted.reserve(names.size());
  for (const TKeyed& entry : keyed) sorted.append(std::move(names[entry.Index]));
  names = std::move(sorted);
}

}  // namespace

bool ListFolder(const QString& folder, const QString& extensions, QStringList& items) {
  items.clear();
  QStringList folders;
  QStringList files;
  // The directory is read as the system gives it: a big folder is listed
  // about as fast as the bare names can be read, and a folder that cannot
  // be opened (missing, not a folder, no access) says so.
  DIR* directory = opendir(QFile::encodeName(folder).constData());
  const bool readable = directory != nullptr;
  if (directory) {
    const QByteArray wanted = extensions.toUtf8();  // compared before a name is decoded
    while (const dirent* entry = readdir(directory)) {
      const char* name = entry->d_name;
      if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
      bool isFolder = entry->d_type == DT_DIR;
      bool isFile = entry->d_type == DT_REG;
      if (!isFolder && !isFile) {  // a link, or a file system that gives no type
        struct stat target;
        if (fstatat(dirfd(directory), name, &target, 0) != 0) continue;
        isFolder = S_ISDIR(target.st_mode);
        isFile = S_ISREG(target.st_mode);
      }
      if (isFolder) {
        if (name[0] != '.') folders.append(QFile::decodeName(name));
      } else if (isFile) {
        const char* point = std::strrchr(name, '.');
        if (point && point[1] != 0 && wanted.contains(QByteArrayView(point)))
          files.append(QFile::decodeName(name));
      }
    }
    closedir(directory);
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
