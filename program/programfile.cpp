#include "programfile.h"

#include <limits>
#include <string>

#include "safefile.h"

namespace {

// The value of a tag that is the canonical decimal text of a line number, or
// -1 ("#home", "007", "-1", "" and overlong numbers are no line number).
qint64 TagNumber(const QString& tag) {
  const qsizetype length = tag.size();
  if (length == 0 || length > 10 || (length > 1 && tag[0] == u'0')) return -1;
  qint64 value = 0;
  for (QChar c : tag) {
    if (c < u'0' || c > u'9') return -1;
    value = value * 10 + (c.unicode() - u'0');
  }
  return value <= std::numeric_limits<qint32>::max() ? value : -1;
}

}  // namespace

void SaveProgramLines(const std::vector<TGCodeLine>& lines, const QString& fileName) {
  TSafeFile file(fileName);
  std::string block;
  constexpr size_t BlockSize = 1 << 16;
  block.reserve(BlockSize + 256);
  for (const TGCodeLine& line : lines) {
    block += line.Text;
    block += "\r\n";
    if (block.size() >= BlockSize) {
      file.Write(block.data(), qint64(block.size()));
      block.clear();
    }
  }
  file.Write(block.data(), qint64(block.size()));
  file.Commit();
}

void RenumberProgramLines(std::vector<TGCodeLine>& lines) {
  for (size_t i = 0; i < lines.size(); ++i) lines[i].Number = qint32(i);
}

qsizetype FindProgramLine(const std::vector<TGCodeLine>& lines, const QString& tag) {
  if (tag.isEmpty()) {
    for (size_t i = 0; i < lines.size(); ++i)
      if (lines[i].Number == TGCodeLine::NoNumber) return qsizetype(i);
    return -1;
  }
  const qint64 number = TagNumber(tag);
  if (number < 0) return -1;
  // Load and renumbering give every line its index as number, and inserting
  // or deleting lines keeps the numbers in increasing order, so a line that
  // carries its own index as number is the only one with that number.
  if (number < qint64(lines.size()) && lines[size_t(number)].Number == number)
    return qsizetype(number);
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].Number == number) return qsizetype(i);
  return -1;
}

QString StrippedLineText(const TGCodeLine& line) {
  const std::string cleaned = StripGCodeText(line.Text);
  return QString::fromLatin1(cleaned.data(), qsizetype(cleaned.size()));
}
