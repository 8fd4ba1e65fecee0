#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <vector>

#include "fileerror.h"

// The configuration file: sections of Key=Value lines, section and key names
// matched without regard to case. The file is read once, when the object is
// made; reads and writes then work on that copy, and UpdateFile writes the
// whole file once, through TSafeFile. Writing a key replaces only that key's
// line (or adds it to its section, adding the section when needed): every
// other line, comments included, stays byte for byte as it was.
class TIniFile {
 public:
  explicit TIniFile(const QString& fileName);

  QString FileName() const { return Path; }

  // A missing file, section or key gives the default. Values are trimmed.
  QString ReadString(const QString& section, const QString& key, const QString& def) const;
  // Decimal, or hexadecimal after "0x", "0X" or "$"; anything else gives the default.
  int ReadInteger(const QString& section, const QString& key, int def) const;
  // Read as an integer: 0 is false, any other integer true.
  bool ReadBool(const QString& section, const QString& key, bool def) const;
  bool ValueExists(const QString& section, const QString& key) const;

  // Change the copy in memory. Throw TFileError naming the file when a name
  // or value would break the line structure (line breaks, '=' or brackets in
  // a key); nothing changes then.
  void WriteString(const QString& section, const QString& key, const QString& value);
  void WriteInteger(const QString& section, const QString& key, int value);
  void WriteBool(const QString& section, const QString& key, bool value);

  // A write changed the copy since it was read or last written.
  bool Modified() const { return Changed; }
  // Writes the file when Modified (never creates it otherwise). Throws
  // TFileError naming the file and the reason; the file is then as it was,
  // and the changes stay for the next UpdateFile. A file that existed but
  // could not be read is never written over.
  void UpdateFile();

 private:
  enum TBreak : quint8 { NoBreak, LF, CR, CRLF };
  enum TKind : quint8 { Other, Section, Key };
  // One physical line, kept byte for byte: a slice of the file as read, or
  // an entry of Edited once written.
  struct TLine {
    quint32 Start = 0;
    quint32 Length = 0;
    qint32 SectionLine = -1;  // index of the section header the line belongs to
    TBreak Break = NoBreak;
    TKind Kind = Other;
    bool Own = false;  // Start indexes Edited
  };

  void Parse();
  static TKind Classify(QByteArrayView raw, bool inSection, QString& name);
  QByteArray Raw(const TLine& line) const;
  QString Text(const TLine& line) const;  // the line decoded and trimmed
  bool Blank(const TLine& line) const;
  QString NameOf(qsizetype index) const;
  QString ValueOf(qsizetype index) const;
  bool SameSection(qsizetype index, const QString& section) const;
  qsizetype FindKey(const QString& section, const QString& key) const;
  qsizetype FindSection(const QString& section) const;
  void SetRaw(TLine& line, const QByteArray& raw);
  void Insert(qsizetype at, const TLine& line);
  void AddKey(const QString& section, const QString& key, const QString& value);

  QString Path;
  QByteArray Content;  // the file as read
  QString Unreadable;  // why a file that exists could not be read
  std::vector<QByteArray> Edited;
  std::vector<TLine> Lines;
  TBreak FirstBreak = LF;  // the file's first line break, for added lines
  // The first line of each (section, key) and each section, by a hash of
  // the case-folded names; a hit is checked against the names.
  QHash<size_t, qint32> KeyLines;
  QHash<size_t, qint32> SectionLines;
  bool Changed = false;
};
