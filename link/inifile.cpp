#include "inifile.h"

#include <QFile>
#include <QSaveFile>
#include <limits>
#include <vector>

namespace {

// One physical line of the file, kept byte for byte with its line break.
struct TIniLine {
  QByteArray Raw;
  QByteArray Break;
  enum TKind { Other, Section, Key } Kind = Other;
  QString Name;           // section name for Section, key name for Key
  QString Value;          // for Key
  int SectionIndex = -1;  // index of the section header line the line belongs to
};

std::vector<TIniLine> ParseIni(const QByteArray& bytes) {
  std::vector<TIniLine> lines;
  int section = -1;
  qsizetype start = 0;
  const qsizetype size = bytes.size();
  while (start < size) {
    qsizetype end = start;
    while (end < size && bytes[end] != '\n' && bytes[end] != '\r') ++end;
    TIniLine line;
    line.Raw = bytes.mid(start, end - start);
    qsizetype next = end;
    if (next < size) {
      next += (bytes[next] == '\r' && next + 1 < size && bytes[next + 1] == '\n') ? 2 : 1;
      line.Break = bytes.mid(end, next - end);
    }
    start = next;

    const QString text = QString::fromUtf8(line.Raw).trimmed();
    if (text.startsWith(u'[')) {
      qsizetype close = text.indexOf(u']');
      line.Kind = TIniLine::Section;
      line.Name = text.mid(1, close < 0 ? -1 : close - 1).trimmed();
      section = int(lines.size());
      line.SectionIndex = section;
    } else if (section >= 0 && !text.startsWith(u';') && !text.startsWith(u'#')) {
      qsizetype eq = text.indexOf(u'=');
      if (eq > 0) {
        line.Kind = TIniLine::Key;
        line.Name = text.left(eq).trimmed();
        line.Value = text.mid(eq + 1).trimmed();
      }
      line.SectionIndex = section;
    } else {
      line.SectionIndex = section;
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

// A name read from the file (trimmed) against one a caller asks for: written
// names are trimmed, so asked names are compared trimmed too.
bool SameName(const QString& inFile, const QString& asked) {
  return inFile.compare(asked.trimmed(), Qt::CaseInsensitive) == 0;
}

bool InSection(const std::vector<TIniLine>& lines, const TIniLine& line, const QString& section) {
  return line.SectionIndex >= 0 && SameName(lines[size_t(line.SectionIndex)].Name, section);
}

// Index of the key's line: the first one in any section of that name.
int FindKey(const std::vector<TIniLine>& lines, const QString& section, const QString& key) {
  for (size_t i = 0; i < lines.size(); ++i) {
    const TIniLine& line = lines[i];
    if (line.Kind == TIniLine::Key && SameName(line.Name, key) && InSection(lines, line, section))
      return int(i);
  }
  return -1;
}

bool ReadFileBytes(const QString& path, QByteArray& bytes) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  bytes = file.readAll();
  return file.error() == QFileDevice::NoError;
}

// Digits of the given base, nothing else; the value may use the full 32 bits
// in hexadecimal (0xFFFFFFFF is -1).
bool ParseIniInteger(QString text, int& result) {
  text = text.trimmed();
  bool negative = false;
  if (text.startsWith(u'-') || text.startsWith(u'+')) {
    negative = text.startsWith(u'-');
    text.remove(0, 1);
  }
  int base = 10;
  if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
    base = 16;
    text.remove(0, 2);
  } else if (text.startsWith(u'$')) {
    base = 16;
    text.remove(0, 1);
  }
  if (text.isEmpty()) return false;
  for (QChar c : text) {
    const bool digit = c.isDigit() && c.unicode() < 128;
    const bool hexLetter = base == 16 && ((c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'));
    if (!digit && !hexLetter) return false;
  }
  bool ok = false;
  const qulonglong magnitude = text.toULongLong(&ok, base);
  const qulonglong limit =
      base == 16 ? 0xFFFFFFFFull : qulonglong(std::numeric_limits<int>::max()) + (negative ? 1 : 0);
  if (!ok || magnitude > limit) return false;
  const qint64 value = negative ? -qint64(magnitude) : qint64(magnitude);
  result = int(quint32(value));
  return true;
}

bool BreaksLine(const QString& text) {
  return text.contains(u'\n') || text.contains(u'\r');
}

}  // namespace

TIniFile::TIniFile(const QString& fileName) : Path(fileName) {}

QString TIniFile::ReadString(const QString& section, const QString& key, const QString& def) const {
  QByteArray bytes;
  if (!ReadFileBytes(Path, bytes)) return def;
  const std::vector<TIniLine> lines = ParseIni(bytes);
  const int index = FindKey(lines, section, key);
  return index < 0 ? def : lines[size_t(index)].Value;
}

int TIniFile::ReadInteger(const QString& section, const QString& key, int def) const {
  int value = def;
  if (!ParseIniInteger(ReadString(section, key, QString()), value)) return def;
  return value;
}

bool TIniFile::ReadBool(const QString& section, const QString& key, bool def) const {
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

bool TIniFile::ValueExists(const QString& section, const QString& key) const {
  QByteArray bytes;
  if (!ReadFileBytes(Path, bytes)) return false;
  return FindKey(ParseIni(bytes), section, key) >= 0;
}

void TIniFile::WriteString(const QString& section, const QString& key, const QString& value) {
  if (BreaksLine(section) || section.contains(u']') || section.trimmed().isEmpty())
    throw TFileError(Path, QStringLiteral("section name \"%1\" cannot be written").arg(section));
  if (BreaksLine(key) || key.contains(u'=') || key.trimmed().isEmpty() ||
      key.trimmed().startsWith(u'[') || key.trimmed().startsWith(u';') ||
      key.trimmed().startsWith(u'#'))
    throw TFileError(Path, QStringLiteral("key name \"%1\" cannot be written").arg(key));
  if (BreaksLine(value))
    throw TFileError(Path, QStringLiteral("value of [%1] %2 holds a line break").arg(section, key));

  QByteArray bytes;
  if (QFile::exists(Path) && !ReadFileBytes(Path, bytes))
    throw TFileError(Path,
                     QStringLiteral("cannot be read before writing [%1] %2").arg(section, key));
  std::vector<TIniLine> lines = ParseIni(bytes);

  QByteArray lineBreak = "\n";
  for (const TIniLine& line : lines)
    if (!line.Break.isEmpty()) {
      lineBreak = line.Break;
      break;
    }

  const int existing = FindKey(lines, section, key);
  if (existing >= 0) {
    TIniLine& line = lines[size_t(existing)];
    // Keep the key's spelling and indentation; replace only what follows '='.
    const qsizetype eq = line.Raw.indexOf('=');
    line.Raw = line.Raw.left(eq + 1) + value.toUtf8();
  } else {
    int sectionLine = -1;
    for (size_t i = 0; i < lines.size(); ++i)
      if (lines[i].Kind == TIniLine::Section && SameName(lines[i].Name, section)) {
        sectionLine = int(i);
        break;
      }
    TIniLine added;
    added.Raw = key.trimmed().toUtf8() + '=' + value.toUtf8();
    added.Break = lineBreak;
    size_t insertAt = lines.size();
    if (sectionLine >= 0) {
      // After the section's last non-blank line, so blank separators stay below.
      insertAt = size_t(sectionLine) + 1;
      for (size_t i = insertAt; i < lines.size() && lines[i].SectionIndex == sectionLine; ++i)
        if (!lines[i].Raw.trimmed().isEmpty()) insertAt = i + 1;
      // The line break of the line before it: that one is known not to join
      // with the line that follows (a lone CR before a blank LF line would).
      if (!lines[insertAt - 1].Break.isEmpty()) added.Break = lines[insertAt - 1].Break;
      // A lone CR before an empty line that ends in LF would read back as one
      // CR LF: the empty line would be gone.
      if (added.Break == "\r" && insertAt < lines.size() && lines[insertAt].Raw.isEmpty() &&
          lines[insertAt].Break.startsWith('\n'))
        added.Break = "\r\n";
      lines.insert(lines.begin() + qsizetype(insertAt), added);
    } else {
      TIniLine header;
      header.Raw = '[' + section.trimmed().toUtf8() + ']';
      header.Break = lineBreak;
      lines.push_back(header);
      lines.push_back(added);
      insertAt = lines.size() - 2;
    }
    if (insertAt > 0 && lines[insertAt - 1].Break.isEmpty()) lines[insertAt - 1].Break = lineBreak;
  }

  QByteArray out;
  out.reserve(bytes.size() + value.size() + key.size() + section.size() + 8);
  for (const TIniLine& line : lines) out += line.Raw + line.Break;

  QSaveFile file(Path);
  if (!file.open(QIODevice::WriteOnly) || file.write(out) != out.size() || !file.commit())
    throw TFileError(Path, QStringLiteral("cannot be written (%1)").arg(file.errorString()));
}

void TIniFile::WriteInteger(const QString& section, const QString& key, int value) {
  WriteString(section, key, QString::number(value));
}

void TIniFile::WriteBool(const QString& section, const QString& key, bool value) {
  WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}
