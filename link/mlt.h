#pragma once

#include <QString>
#include <QStringList>

// A message catalog: a header line naming the columns, then Code|Text lines.
// Turns an error or alarm number or an option letter into a readable text.
// The file is 8-bit text in the Windows-1251 code page.
class TMLT {
 public:
  // Loads the file and reads its header; throws TFileError naming the file
  // when it cannot be read or holds no line at all.
  explicit TMLT(const QString& fileName);

  QString FileName;
  QStringList Lines;  // every line, the header included
  quint8 Column = 0;  // field returned by Lookup, from 0 (0 is the code itself)
  quint8 ColumnCount = 0;
  QStringList Columns;

  // The text of the last line whose first field is Code; "<?Code?>" when no
  // line carries it.
  QString Lookup(const QString& code) const;
  void ReadHeader();
};
