#include "cnctool.h"

#include <QFile>
#include <QSaveFile>
#include <cmath>
#include <limits>

TCNCTool TCNCTool::FromLine(const QString& line, const QString& pictureFolder) {
  TCNCTool tool;
  tool.ID = ExtractField(u'|', line, 1);
  tool.Name = ExtractField(u'|', line, 2);
  tool.Offset = ParseTriple(ExtractField(u'|', line, 3));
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

void LoadToolFile(const QString& fileName, const QString& pictureFolder, TCNCToolList& list) {
  const QStringList lines = ReadTextLines(fileName);  // throws before list changes
  list.clear();
  int badLines = 0;
  QString firstProblem;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    try {
      list.push_back(std::make_shared<TCNCTool>(TCNCTool::FromLine(lines[i], pictureFolder)));
    } catch (const TConversionError& error) {
      if (badLines++ == 0)
        firstProblem = QStringLiteral("line %1 ('%2'): the offsets are not three numbers (%3)")
                           .arg(i + 1)
                           .arg(lines[i], QString::fromStdString(error.what()));
    }
  }
  if (badLines == 1) throw TFileError(fileName, firstProblem);
  if (badLines > 1)
    throw TFileError(fileName, QStringLiteral("%1, and %2 more bad lines were skipped")
                                   .arg(firstProblem)
                                   .arg(badLines - 1));
}

void SaveToolFile(const QString& fileName, const TCNCToolList& list) {
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly))
    throw TFileError(fileName, QStringLiteral("cannot be written (%1)").arg(file.errorString()));
  QByteArray text;
  for (const TCNCToolPtr& tool : list) {
    if (!tool) continue;
    text += tool->ToLine().toUtf8();
    text += "\r\n";
  }
  if (file.write(text) != text.size() || !file.commit())
    throw TFileError(fileName, QStringLiteral("cannot be written (%1)").arg(file.errorString()));
}
