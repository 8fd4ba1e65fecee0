/*
 * Keeps a configuration file as its raw bytes plus one record per line (offset, length, line
 * break, kind, header line of its section), so that edits rewrite only the lines they touch and
 * every other byte and line break goes back unchanged. Hashes of case-folded section and key names
 * point to the first line of each name; because different names can share a hash, every lookup
 * checks the names and falls back to a scan. Edited or added lines keep their bytes in Edited. A
 * file that cannot be read answers reads with defaults and refuses writes; UpdateFile writes only
 * after a change.
 */
#include "inifile.h"

#include <QFile>
#include <algorithm>
#include <cctype>
#include <limits>

#include "safefile.h"

namespace {

// A name read from the file (trimmed) against one a caller asks for: written
// names are trimmed, so asked names are compared trimmed too.
bool SameName(const QString& inFile, const QString& asked) {
  // Names from the file come already trimmed (NameOf, Classify); only the asked name needs
  // trimming before the case-insensitive compare.
  return inFile.compare(asked.trimmed(), Qt::CaseInsensitive) == 0;
}

// Equal names (without regard to case) give equal hashes.
size_t SectionHash(const QString& section) {
  // Case folding makes "Axis" and "AXIS" hash alike, matching the case-insensitive compare in
  // SameName.
  return qHash(section.trimmed().toCaseFolded());
}

size_t KeyHash(const QString& section, const QString& key) {
  return qHashMulti(0, section.trimmed().toCaseFolded(), key.trimmed().toCaseFolded());
}

// The index keeps the first line of a name, as the lookups find it.
void KeepFirst(QHash<size_t, qint32>& index, size_t hash, qint32 line) {
  // A later line with the same hash never replaces the first, which is the one the lookups must
  // find.
  const auto found = index.constFind(hash);
  if (found == index.cend()) index.insert(hash, line);
}

QString SectionName(const QString& text) {
  const qsizetype close = text.indexOf(u']');
  // Without a closing bracket the rest of the text is the name: "[ Axis ] x" gives "Axis", "[Axis"
  // gives "Axis".
  return text.mid(1, close < 0 ? -1 : close - 1).trimmed();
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
    // QChar::isDigit also accepts digits of other scripts; only ASCII ones pass, and any space or
    // other character inside fails the whole value.
    const bool digit = c.isDigit() && c.unicode() < 128;
    const bool hexLetter = base == 16 && ((c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'));
    if (!digit && !hexLetter) return false;
  }
  bool ok = false;
  const qulonglong magnitude = text.toULongLong(&ok, base);
  // Decimal may reach one past the int maximum only when negative: "-2147483648" passes,
  // "2147483648" fails. Hex allows any 32-bit pattern.
  const qulonglong limit =
      base == 16 ? 0xFFFFFFFFull : qulonglong(std::numeric_limits<int>::max()) + (negative ? 1 : 0);
  if (!ok || magnitude > limit) return false;
  const qint64 value = negative ? -qint64(magnitude) : qint64(magnitude);
  // Going through quint32 wraps large hex values into negatives: "$FFFFFFFF" gives 4294967295,
  // then -1.
  result = int(quint32(value));
  return true;
}

bool BreaksLine(const QString& text) {
  // A break inside a written name or value would split it into two lines when the file is read
  // back.
  return text.contains(u'\n') || text.contains(u'\r');
}

}  // namespace

TIniFile::TIniFile(const QString& fileName) : Path(fileName) {
  QFile file(Path);
  // A missing file leaves no lines and no Unreadable text, so reads give defaults and writes
  // create the file.
  if (!file.exists()) return;
  if (!file.open(QIODevice::ReadOnly)) {
    Unreadable = file.errorString();
    return;
  }
  // Line offsets and indexes are kept in 32-bit fields, so larger files are refused before
  // reading.
  if (file.size() >= qint64(std::numeric_limits<qint32>::max())) {
    Unreadable = QStringLiteral("larger than any configuration file");
    return;
  }
  Content = file.readAll();
  if (file.error() != QFileDevice::NoError) {
    Unreadable = file.errorString();
    // Content is dropped so a partial read is never parsed or written back.
    Content.clear();
    return;
  }
  Parse();
}

void TIniFile::Parse() {
  const char* bytes = Content.constData();
  const qsizetype size = Content.size();
  // Index of the current section header; -1 until the first header, and Classify treats keys
  // before it as other lines.
  qint32 section = -1;
  QString sectionName;
  bool breakSeen = false;
  qsizetype start = 0;
  while (start < size) {
    qsizetype end = start;
    while (end < size && bytes[end] != '\n' && bytes[end] != '\r') ++end;
    TLine line;
    line.Start = quint32(start);
    line.Length = quint32(end - start);
    qsizetype next = end;
    // Only a line followed by a break records one; the last line of a file without a final break
    // keeps its initial Break. For "a\r\nb", "a" gets CRLF and "b" spans one byte.
    if (next < size) {
      if (bytes[next] == '\r' && next + 1 < size && bytes[next + 1] == '\n') {
        line.Break = CRLF;
        next += 2;
      } else {
        line.Break = bytes[next] == '\r' ? CR : LF;
        ++next;
      }
      // Lines added later use the break kind that comes first in the file.
      if (!breakSeen) FirstBreak = line.Break;
      breakSeen = true;
    }
    start = next;

    const qint32 index = qint32(Lines.size());
    QString name;
    line.Kind = Classify(QByteArrayView(bytes + line.Start, line.Length), section >= 0, name);
    if (line.Kind == Section) {
      section = index;
      sectionName = name;
      KeepFirst(SectionLines, SectionHash(sectionName), index);
    } else if (line.Kind == Key) {
      // Keys are hashed with the current section's name, so keys of two sections with the same
      // name share one index.
      KeepFirst(KeyLines, KeyHash(sectionName, name), index);
    }
    // A header's SectionLine is its own index.
    line.SectionLine = section;
    Lines.push_back(line);
  }
}

// A line of plain ASCII (nearly all) is read byte by byte, which gives what
// the decoded text gives; any other is decoded.
TIniFile::TKind TIniFile::Classify(QByteArrayView raw, bool inSection, QString& name) {
  // Non-ASCII bytes need decoding so that trimming and the bracket and '=' searches see
  // characters, not UTF-8 bytes.
  if (!std::all_of(raw.begin(), raw.end(), [](char c) { return uchar(c) < 0x80; })) {
    const QString text = QString::fromUtf8(raw).trimmed();
    if (text.startsWith(u'[')) {
      name = SectionName(text);
      return Section;
    }
    if (!inSection || text.startsWith(u';') || text.startsWith(u'#')) return Other;
    const qsizetype eq = text.indexOf(u'=');
    // A key needs at least one character before '='; "=5" is an other line.
    if (eq <= 0) return Other;
    name = text.left(eq).trimmed();
    return Key;
  }
  const QByteArrayView text = raw.trimmed();
  if (text.startsWith('[')) {
    const qsizetype close = text.indexOf(']');
    // For ASCII, Latin-1 decoding gives the same text as UTF-8.
    name = QString::fromLatin1(text.sliced(1, close < 0 ? text.size() - 1 : close - 1).trimmed());
    return Section;
  }
  if (!inSection || text.startsWith(';') || text.startsWith('#')) return Other;
  const qsizetype eq = text.indexOf('=');
  if (eq <= 0) return Other;
  name = QString::fromLatin1(text.first(eq).trimmed());
  return Key;
}

QByteArray TIniFile::Raw(const TLine& line) const {
  if (line.Own) return Edited[line.Start];
  // An own line's Start indexes Edited; any other is a view into Content without a copy, valid
  // while Content stays unchanged.
  return QByteArray::fromRawData(Content.constData() + line.Start, line.Length);
}

QString TIniFile::Text(const TLine& line) const {
  if (line.Own) return QString::fromUtf8(Edited[line.Start]).trimmed();
  return QString::fromUtf8(QByteArrayView(Content.constData() + line.Start, line.Length)).trimmed();
}

QString TIniFile::NameOf(qsizetype index) const {
  const QString text = Text(Lines[size_t(index)]);
  if (Lines[size_t(index)].Kind == Section) return SectionName(text);
  // Only Key lines reach here with '=', as Classify requires one.
  return text.left(text.indexOf(u'=')).trimmed();
}

QString TIniFile::ValueOf(qsizetype index) const {
  const QString text = Text(Lines[size_t(index)]);
  // The value is everything after the first '=': "a = b = c" gives "b = c".
  return text.mid(text.indexOf(u'=') + 1).trimmed();
}

bool TIniFile::SameSection(qsizetype index, const QString& section) const {
  const qint32 header = Lines[size_t(index)].SectionLine;
  // The header is checked by name too, because a key hashed with another section's name could
  // share the hash.
  return header >= 0 && SameName(NameOf(header), section);
}

// The key's line: the first one in any section of that name.
qsizetype TIniFile::FindKey(const QString& section, const QString& key) const {
  const auto isKey = [&](qsizetype i) {
    return Lines[size_t(i)].Kind == Key && SameName(NameOf(i), key) && SameSection(i, section);
  };
  // A missing hash proves the key absent, since Parse and AddKey index every key line.
  const auto hit = KeyLines.constFind(KeyHash(section, key));
  if (hit == KeyLines.cend()) return -1;
  if (isKey(*hit)) return *hit;
  // Another name with the same hash came first: look through the lines.
  for (qsizetype i = 0; i < qsizetype(Lines.size()); ++i)
    if (isKey(i)) return i;
  return -1;
}

qsizetype TIniFile::FindSection(const QString& section) const {
  const auto isSection = [&](qsizetype i) {
    return Lines[size_t(i)].Kind == Section && SameName(NameOf(i), section);
  };
  const auto hit = SectionLines.constFind(SectionHash(section));
  if (hit == SectionLines.cend()) return -1;
  if (isSection(*hit)) return *hit;
  for (qsizetype i = 0; i < qsizetype(Lines.size()); ++i)
    if (isSection(i)) return i;
  return -1;
}

QString TIniFile::ReadString(const QString& section, const QString& key, const QString& def) const {
  const qsizetype index = FindKey(section, key);
  return index < 0 ? def : ValueOf(index);
}

int TIniFile::ReadInteger(const QString& section, const QString& key, int def) const {
  int value = def;
  // A missing key reads as an empty string, which fails to parse, so missing and malformed values
  // both give def.
  if (!ParseIniInteger(ReadString(section, key, QString()), value)) return def;
  return value;
}

bool TIniFile::ReadBool(const QString& section, const QString& key, bool def) const {
  // Any integer but 0 is true; a value that is not an integer gives def.
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

bool TIniFile::ValueExists(const QString& section, const QString& key) const {
  return FindKey(section, key) >= 0;
}

void TIniFile::WriteString(const QString& section, const QString& key, const QString& value) {
  // A ']' would end the name early on read back (SectionName stops at the first one).
  if (BreaksLine(section) || section.contains(u']') || section.trimmed().isEmpty())
    throw TFileError(Path, QStringLiteral("section name \"%1\" cannot be written").arg(section));
  // '=' would end the key name early, and a leading '[', ';' or '#' would read back as a header or
  // comment.
  if (BreaksLine(key) || key.contains(u'=') || key.trimmed().isEmpty() ||
      key.trimmed().startsWith(u'[') || key.trimmed().startsWith(u';') ||
      key.trimmed().startsWith(u'#'))
    throw TFileError(Path, QStringLiteral("key name \"%1\" cannot be written").arg(key));
  if (BreaksLine(value))
    throw TFileError(Path, QStringLiteral("value of [%1] %2 holds a line break").arg(section, key));
  // Writing would replace a file whose content was never read.
  if (!Unreadable.isEmpty())
    throw TFileError(
        Path,
        QStringLiteral("cannot be read before writing [%1] %2 (%3)").arg(section, key, Unreadable));

  const qsizetype existing = FindKey(section, key);
  if (existing < 0) {
    AddKey(section, key, value);
    Changed = true;
    return;
  }
  TLine& line = Lines[size_t(existing)];
  const QByteArray raw = Raw(line);
  // Keep the key's spelling and indentation; replace only what follows '='.
  const QByteArray written = raw.left(raw.indexOf('=') + 1) + value.toUtf8();
  // An unchanged value leaves Changed false, so UpdateFile writes nothing for it.
  if (written == raw) return;
  SetRaw(line, written);
  Changed = true;
}

void TIniFile::SetRaw(TLine& line, const QByteArray& raw) {
  // The first edit moves the line into Edited; later edits overwrite that same slot.
  if (line.Own) {
    Edited[line.Start] = raw;
  } else {
    line.Start = quint32(Edited.size());
    line.Own = true;
    Edited.push_back(raw);
  }
  line.Length = quint32(raw.size());
}

void TIniFile::Insert(qsizetype at, const TLine& line) {
  const bool appended = at == qsizetype(Lines.size());
  Lines.insert(Lines.begin() + at, line);
  if (appended) return;
  // Records and index entries at or past the insert point move down one; headers before it keep
  // their index.
  for (size_t i = size_t(at) + 1; i < Lines.size(); ++i)
    if (Lines[i].SectionLine >= at) ++Lines[i].SectionLine;
  for (QHash<size_t, qint32>* index : {&KeyLines, &SectionLines})
    for (qint32& place : *index)
      if (place >= at) ++place;
}

bool TIniFile::Blank(const TLine& line) const {
  const QByteArray raw = Raw(line);
  // An empty line counts as blank.
  return std::all_of(raw.cbegin(), raw.cend(), [](char c) { return std::isspace(uchar(c)); });
}

void TIniFile::AddKey(const QString& section, const QString& key, const QString& value) {
  TLine added;
  added.Kind = Key;
  SetRaw(added, key.trimmed().toUtf8() + '=' + value.toUtf8());
  added.Break = FirstBreak;
  const qint32 sectionLine = qint32(FindSection(section));
  qsizetype insertAt = qsizetype(Lines.size());
  if (sectionLine >= 0) {
    // After the section's last non-blank line, so blank separators stay below.
    insertAt = sectionLine + 1;
    // Only the lines of that section follow its header contiguously; the loop stops at the next
    // header. For "[A]", "x=1", "", "[B]" the key goes at index 2, above the blank line.
    for (qsizetype i = insertAt;
         i < qsizetype(Lines.size()) && Lines[size_t(i)].SectionLine == sectionLine; ++i)
      if (!Blank(Lines[size_t(i)])) insertAt = i + 1;
    // The line break of the line before it: that one is known not to join
    // with the line that follows (a lone CR before a blank LF line would).
    if (Lines[size_t(insertAt) - 1].Break != NoBreak)
      added.Break = Lines[size_t(insertAt) - 1].Break;
    // A lone CR before an empty line that ends in LF would read back as one
    // CR LF: the empty line would be gone.
    if (added.Break == CR && insertAt < qsizetype(Lines.size()) &&
        Lines[size_t(insertAt)].Length == 0 && Lines[size_t(insertAt)].Break == LF)
      added.Break = CRLF;
    added.SectionLine = sectionLine;
    Insert(insertAt, added);
    // An earlier line with a colliding hash stays first; FindKey's scan still reaches this line.
    KeepFirst(KeyLines, KeyHash(section, key), qint32(insertAt));
  } else {
    // The section is new: its header and key go at the end, the header pointing to itself as Parse
    // does.
    const qint32 headerAt = qint32(Lines.size());
    TLine header;
    header.Kind = Section;
    SetRaw(header, '[' + section.trimmed().toUtf8() + ']');
    header.Break = FirstBreak;
    header.SectionLine = headerAt;
    added.SectionLine = headerAt;
    Lines.push_back(header);
    Lines.push_back(added);
    KeepFirst(SectionLines, SectionHash(section), headerAt);
    KeepFirst(KeyLines, KeyHash(section, key), headerAt + 1);
    insertAt = headerAt;
  }
  // The line before may have ended the file without a break; it gets one so the added line does
  // not join it.
  if (insertAt > 0 && Lines[size_t(insertAt) - 1].Break == NoBreak)
    Lines[size_t(insertAt) - 1].Break = FirstBreak;
}

void TIniFile::WriteInteger(const QString& section, const QString& key, int value) {
  WriteString(section, key, QString::number(value));
}

void TIniFile::WriteBool(const QString& section, const QString& key, bool value) {
  // Written as "1" or "0", which ReadBool reads back.
  WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TIniFile::UpdateFile() {
  if (!Changed) return;
  // The table is indexed by the break kind, so its order must follow that of the break values.
  static const QByteArray breaks[] = {QByteArray(), "\n", "\r", "\r\n"};
  // Writing in blocks of about 1 MiB bounds the memory used for large files.
  constexpr qsizetype BlockSize = 1 << 20;
  TSafeFile file(Path);
  QByteArray block;
  block.reserve(BlockSize + 4096);
  for (const TLine& line : Lines) {
    block += Raw(line);
    block += breaks[line.Break];
    if (block.size() >= BlockSize) {
      file.Write(block);
      block.clear();
    }
  }
  file.Write(block);
  file.Commit();
  // Cleared only after Commit returns; an exception from a write or the commit leaves the edits
  // marked as changed.
  Changed = false;
}
