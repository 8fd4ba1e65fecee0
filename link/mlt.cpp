/*
 * Loads the whole Windows-1251 catalog into Lines when constructed, takes the column names from
 * the first line, then answers each lookup by scanning every line.
 */
#include "mlt.h"

#include "fileerror.h"
#include "textutil.h"

TMLT::TMLT(const QString& fileName) : FileName(fileName) {
  Lines = ReadTextLines(fileName, TTextCodec::Windows1251);
  ReadHeader();
  Column = 0;
}

void TMLT::ReadHeader() {
  if (Lines.isEmpty()) throw TFileError(FileName, QStringLiteral("has no header line"));
  Columns.clear();
  const QString& header = Lines.first();
  // There is one more column than bars in the header: "Code|Text|Note" has two bars, so three
  // columns.
  ColumnCount = quint8(1 + CharCount(header, u'|'));
  for (int i = 1; i <= ColumnCount; ++i) Columns.append(ExtractField(u'|', header, i));
}

QString TMLT::Lookup(const QString& code) const {
  QString result = QStringLiteral("<?%1?>").arg(code);
  for (const QString& line : Lines) {
    // Field 1 is the text before the first '|' (the whole line without one).
    const qsizetype bar = line.indexOf(u'|');
    const QStringView first = bar < 0 ? QStringView(line) : QStringView(line).left(bar);
    if (first != code) continue;
    // Column 0 asks for field 1, the code. The loop never stops early, so a later line with the
    // same code replaces an earlier result.
    result = ExtractField(u'|', line, Column + 1);
  }
  return result;
}
