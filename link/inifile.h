#pragma once

#include <QByteArray>
#include <QString>

#include "fileerror.h"

// The configuration file: sections of Key=Value lines, section and key names
// matched without regard to case. Every read goes to the file and every write
// rewrites it at once (atomically); there is no separate save step. Reading
// never creates the file. Writing a key replaces only that key's line (or adds
// it to its section, adding the section when needed): every other line,
// comments included, stays byte for byte as it was.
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

  // Throw TFileError naming the file when it cannot be written, or when a
  // name or value would break the line structure (line breaks, '=' or
  // brackets in a key).
  void WriteString(const QString& section, const QString& key, const QString& value);
  void WriteInteger(const QString& section, const QString& key, int value);
  void WriteBool(const QString& section, const QString& key, bool value);

 private:
  QString Path;
};
