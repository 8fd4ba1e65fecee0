/*
 * Reads and writes the tool table. LoadToolFile decodes each Windows-1251 line and turns it into a
 * shared TCNCTool through FromLine, which parses the pipe-separated fields and takes the picture
 * bytes from a TToolPictures cache. A line that fails is kept raw in TSkippedToolLines, together
 * with the number of tools read before it. SaveToolFile writes the list back through ToLine and
 * puts each kept line after its anchor tool, which it finds through the ReadOrder recorded by the
 * same load. Both find functions search from the end of the list, so the later of two duplicates
 * wins.
 */
#include "cnctool.h"

#include <QFile>
#include <QHash>
#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "codepage1251.h"
#include "safefile.h"

// A file name seen before reuses the stored name and bytes. An empty name, or a file that is
// missing or unreadable, is stored as empty bytes, so it is not tried again.
void TToolPictures::Give(TCNCTool& tool, const QString& file) {
  auto found = Pictures.constFind(file);
  if (found == Pictures.cend()) {
    QByteArray bytes;
    QFile picture(Folder + file);
    if (!file.isEmpty() && picture.open(QIODevice::ReadOnly)) bytes = picture.readAll();
    found = Pictures.insert(file, bytes);
  }
  // The name is taken from the hash key rather than the argument, so tools that name the same
  // picture share one implicitly shared QString.
  tool.PictureFile = found.key();
  tool.Picture = found.value();
}

TCNCTool TCNCTool::FromLine(const QString& line, TToolPictures& pictures) {
  TCNCTool tool;
  tool.ID = ExtractField(u'|', line, 1);
  tool.Name = ExtractField(u'|', line, 2);
  tool.Offset = ParseTriple(ExtractField(u'|', line, 3));
  // The negated test also rejects NaN, because every comparison with NaN is false.
  for (const double value : {tool.Offset.X, tool.Offset.Y, tool.Offset.Z})
    if (!(std::fabs(value) <= OffsetLimit))
      throw std::range_error(QStringLiteral("the offset %1 is beyond %2 mm either way")
                                 .arg(value)
                                 .arg(OffsetLimit)
                                 .toStdString());
  // The picture is looked up only after the offsets pass, so a rejected line adds nothing to the
  // cache.
  pictures.Give(tool, ExtractField(u'|', line, 4));
  return tool;
}

QString TCNCTool::ToLine() const {
  return QStringLiteral("%1|%2|%3,%4,%5|%6")
      .arg(ID, Name, FloatToStrC(Offset.X, 3), FloatToStrC(Offset.Y, 3), FloatToStrC(Offset.Z, 3),
           PictureFile);
}

TCNCToolPtr FindToolByID(const QString& id, const TCNCToolList& list) {
  // Searching from the back returns the last match, so a duplicate ID later in the file wins; null
  // entries are skipped.
  for (auto it = list.rbegin(); it != list.rend(); ++it)
    if (*it && (*it)->ID == id) return *it;
  return nullptr;
}

TCNCToolPtr FindToolByNumber(int number, const TCNCToolList& list) {
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    if (!*it) continue;
    try {
      if (ToolNumber((*it)->ID) == number) return *it;
    } catch (const TConversionError&) {
      // An identifier without one readable number answers to no number.
    }
  }
  return nullptr;
}

QStringList LoadToolFile(const QString& fileName, const QString& pictureFolder, TCNCToolList& list,
                         TSkippedToolLines& skipped) {
  const QByteArrayList lines = ReadRawLines(fileName);  // throws before anything changes
  // The caller's list and skipped are cleared only after the read has succeeded.
  list.clear();
  skipped = {};
  TToolPictures pictures(pictureFolder);
  QStringList problems;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const QString text = FromWindows1251(lines[i]);
    QString problem;
    try {
      list.push_back(std::make_shared<TCNCTool>(TCNCTool::FromLine(text, pictures)));
      // ReadOrder holds the same pointers as list, so SaveToolFile can later tell which of the
      // read tools have been removed.
      skipped.ReadOrder.push_back(list.back());
      continue;
    } catch (const TConversionError& error) {
      problem = QStringLiteral("the offsets are not three numbers (%1)")
                    .arg(QString::fromStdString(error.what()));
    } catch (const std::range_error& error) {
      problem = QString::fromStdString(error.what());
    }
    // ToolsBefore is the number of good lines so far. For example, a bad third line after two
    // tools records 2, and on save it is written after the second tool.
    skipped.Lines.push_back({lines[i], skipped.ReadOrder.size()});
    problems
        << QStringLiteral("%1: line %2 ('%3'): %4").arg(fileName).arg(i + 1).arg(text, problem);
  }
  return problems;
}

void SaveToolFile(const QString& fileName, const TCNCToolList& list,
                  const TSkippedToolLines& skipped) {
  // Each kept line goes after the last tool read before it that is still in
  // the list (at the top when there is none).
  std::unordered_set<const TCNCTool*> inList;
  // Membership is by pointer, so a tool edited in place keeps its anchor, while a new tool with
  // the same ID is not taken as one.
  for (const TCNCToolPtr& tool : list) inList.insert(tool.get());
  std::unordered_map<const TCNCTool*, QByteArrayList> kept;
  for (const TSkippedToolLines::TLine& line : skipped.Lines) {
    const TCNCTool* anchor = nullptr;
    // Walks back from the tool read just before the line to the nearest tool still in the list.
    // For example, ToolsBefore 3 with the third tool deleted anchors the line to the second tool.
    // The min guards against a ReadOrder shorter than the count; when no tool survives, the anchor
    // is null and the line goes at the top.
    for (size_t i = std::min(line.ToolsBefore, skipped.ReadOrder.size()); i > 0 && !anchor; --i)
      if (inList.count(skipped.ReadOrder[i - 1].get())) anchor = skipped.ReadOrder[i - 1].get();
    kept[anchor] << line.Raw;
  }
  // Written in blocks as the lines are made: the file is replaced only when
  // every line could be written.
  TSafeFile file(fileName);
  QByteArray text;
  // Writes the buffer once it grows past above bytes. The loop passes 64 KiB; the final call
  // passes 0, which writes whatever is left and skips an empty buffer.
  const auto flush = [&](qsizetype above) {
    if (text.size() <= above) return;
    file.Write(text);
    text.clear();
  };
  const auto keptAfter = [&](const TCNCTool* anchor) {
    const auto found = kept.find(anchor);
    if (found == kept.end()) return;
    for (const QByteArray& raw : found->second) text += raw + "\r\n";
  };
  // Lines anchored to no surviving tool are written first.
  keptAfter(nullptr);
  for (const TCNCToolPtr& tool : list) {
    if (!tool) continue;
    const QString line = tool->ToLine();
    QByteArray bytes;
    qsizetype bad = -1;
    // On failure, the message quotes the character at index bad and its code point as four hex
    // digits.
    if (!ToWindows1251(line, bytes, &bad))
      throw TFileError(fileName, QStringLiteral("tool %1: the character '%2' (U+%3) cannot be "
                                                "written in the file's code page (Windows-1251)")
                                     .arg(tool->ID, line.mid(bad, 1))
                                     .arg(line[bad].unicode(), 4, 16, QLatin1Char('0')));
    text += bytes + "\r\n";
    // The lines kept after this tool follow it directly.
    keptAfter(tool.get());
    flush(1 << 16);
  }
  flush(0);
  // Commit is reached only when every tool line has been encoded and written, so a throw above
  // never replaces the file.
  file.Commit();
}
