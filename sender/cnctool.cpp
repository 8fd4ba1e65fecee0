#include "cnctool.h"

#include <QFile>
#include <QSaveFile>
#include <algorithm>
#include <cmath>
#include <limits>

#include "codepage1251.h"

TCNCTool TCNCTool::FromLine(const QString& line, const QString& pictureFolder) {
  TCNCTool tool;
  tool.ID = ExtractField(u'|', line, 1);
  tool.Name = ExtractField(u'|', line, 2);
  tool.Offset = ParseTriple(ExtractField(u'|', line, 3));
  for (const double value : {tool.Offset.X, tool.Offset.Y, tool.Offset.Z})
    if (!(std::fabs(value) <= OffsetLimit))
      throw std::range_error(QStringLiteral("the offset %1 is beyond %2 mm either way")
                                 .arg(value)
                                 .arg(OffsetLimit)
                                 .toStdString());
  tool.PictureFile = ExtractField(u'|', line, 4);
  if (!tool.PictureFile.isEmpty()) {
    QFile picture(pictureFolder + tool.PictureFile);
    if (picture.open(QIODevice::ReadOnly)) tool.Picture = picture.readAll();
  }
  return tool;
}

QString TCNCTool::ToLine() const {
  return QStringLiteral("%1|%2|%3,%4,%5|%6")
      .arg(ID, Name, FloatToStrC(Offset.X, 3), FloatToStrC(Offset.Y, 3), FloatToStrC(Offset.Z, 3),
           PictureFile);
}

int ToolNumber(const QString& text) {
  const double value = std::trunc(NumberAfter(text, u'T'));
  if (!(std::fabs(value) <= double(std::numeric_limits<int>::max()))) throw TConversionError(text);
  return int(value);
}

TCNCToolPtr FindToolByID(const QString& id, const TCNCToolList& list) {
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
  list.clear();
  skipped = {};
  QStringList problems;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const QString text = FromWindows1251(lines[i]);
    QString problem;
    try {
      list.push_back(std::make_shared<TCNCTool>(TCNCTool::FromLine(text, pictureFolder)));
      skipped.ReadOrder.push_back(list.back());
      continue;
    } catch (const TConversionError& error) {
      problem = QStringLiteral("the offsets are not three numbers (%1)")
                    .arg(QString::fromStdString(error.what()));
    } catch (const std::range_error& error) {
      problem = QString::fromStdString(error.what());
    }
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
  const auto inList = [&list](const TCNCToolPtr& tool) {
    return std::find(list.begin(), list.end(), tool) != list.end();
  };
  std::vector<std::pair<TCNCToolPtr, QByteArray>> kept;
  for (const TSkippedToolLines::TLine& line : skipped.Lines) {
    TCNCToolPtr anchor;
    for (size_t i = std::min(line.ToolsBefore, skipped.ReadOrder.size()); i > 0 && !anchor; --i)
      if (inList(skipped.ReadOrder[i - 1])) anchor = skipped.ReadOrder[i - 1];
    kept.emplace_back(anchor, line.Raw);
  }
  QByteArray text;
  const auto keptAfter = [&](const TCNCToolPtr& anchor) {
    for (const auto& [after, raw] : kept)
      if (after == anchor) text += raw + "\r\n";
  };
  keptAfter(nullptr);
  for (const TCNCToolPtr& tool : list) {
    if (!tool) continue;
    const QString line = tool->ToLine();
    QByteArray bytes;
    qsizetype bad = -1;
    if (!ToWindows1251(line, bytes, &bad))
      throw TFileError(fileName, QStringLiteral("tool %1: the character '%2' (U+%3) cannot be "
                                                "written in the file's code page (Windows-1251)")
                                     .arg(tool->ID, line.mid(bad, 1))
                                     .arg(line[bad].unicode(), 4, 16, QLatin1Char('0')));
    text += bytes + "\r\n";
    keptAfter(tool);
  }

  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly))
    throw TFileError(fileName, QStringLiteral("cannot be written (%1)").arg(file.errorString()));
  if (file.write(text) != text.size() || !file.commit())
    throw TFileError(fileName, QStringLiteral("cannot be written (%1)").arg(file.errorString()));
}
