// Loading and cleaning a program: a file of any bytes loads as one line per
// physical line (CR LF, LF or CR; also when a line break straddles the
// reader's blocks), numbered from 0; the cleaned text of each line follows
// the cleaning rule; a tool line goes to the controller without its M6 word; finding lines by tag
// agrees with a plain search before and after renumbering; save then load gives the same lines.
#include <QRegularExpression>
#include <QString>
#include <algorithm>
#include <vector>

#include "fuzzsupport.h"
#include "programfile.h"
#include "programreader.h"

namespace {

using fuzz::Require;

using TLines = std::vector<TGCodeLine>;

// The whole program file at once, as the panel loads it.
TLines Load(const QString& fileName) {
  TProgramReader reader(fileName);
  reader.Step(QDeadlineTimer(QDeadlineTimer::Forever));
  return reader.TakeLines();
}

QString Shown(const std::string& text) {
  return QString::fromLatin1(QByteArray::fromStdString(text).toHex());
}

void CheckLoaded(const TLines& lines, const QByteArray& file) {
  const QList<fuzz::TRawLine> expected = fuzz::SplitRawLines(file);
  Require(lines.size() == size_t(expected.size()), "one program line per file line",
          QStringLiteral("%1 lines, %2 expected").arg(lines.size()).arg(expected.size()));
  for (size_t i = 0; i < lines.size(); ++i) {
    const TGCodeLine& line = lines[i];
    Require(QByteArray::fromStdString(line.Text) == expected[qsizetype(i)].Text,
            "a program line holds its file line unchanged",
            QStringLiteral("line %1: %2").arg(i).arg(Shown(line.Text)));
    Require(line.Number == qint32(i) && !line.HasResponse(), "a loaded line is numbered from 0");
  }
}

void CheckCleaning(const TGCodeLine& line) {
  const QString cleaned = StrippedLineText(line);
  // Scanned from the left: a bracket comment runs to its ")" (or the end),
  // a ";" outside brackets to the end of the line.
  static const QRegularExpression comments(QStringLiteral("\\([^)]*\\)?|;.*"),
                                           QRegularExpression::DotMatchesEverythingOption);
  QString kept = line.TextString();
  kept.remove(comments);
  kept.remove(u' ');
  if (kept == QLatin1String("%")) kept.clear();
  Require(cleaned == kept,
          "cleaning drops bracket comments, what follows a \";\", the spaces and a lone \"%\"",
          Shown(line.Text));
  TGCodeLine again(cleaned.toLatin1().toStdString());
  Require(StrippedLineText(again) == cleaned, "a cleaned line stays as it is");
  Require(IsToolLine(StripGCodeText(line.Text)) == cleaned.contains(u'T'),
          "a tool line is a cleaned line with an upper-case T");
  const std::string sent = ControllerText(line.Text);
  if (!IsToolLine(sent)) {
    Require(QString::fromLatin1(sent) == cleaned, "a line without a tool goes as cleaned");
  } else {
    Require(std::count(sent.begin(), sent.end(), 'T') == cleaned.count(u'T'),
            "a tool line keeps its T words", Shown(line.Text));
    Require(ControllerText(sent) == sent, "a tool line sent holds no M6 word", Shown(line.Text));
  }
}

qsizetype PlainFind(const TLines& lines, const QString& tag) {
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].NumberText() == tag) return qsizetype(i);
  return -1;
}

void CheckFind(const TLines& lines, const QString& tag) {
  Require(FindProgramLine(lines, tag) == PlainFind(lines, tag),
          "FindProgramLine gives the first line that carries the tag", tag);
}

// Deletes and inserts lines as the program view does, led by the input.
void Edit(TLines& lines, fuzz::TChooser& chooser) {
  const int edits = int(chooser.Below(6));
  for (int i = 0; i < edits; ++i) {
    const size_t count = lines.size();
    if (count > 0 && chooser.Below(2)) {
      lines.erase(lines.begin() + qsizetype(chooser.Below(quint32(count))));
    } else {
      const size_t at = chooser.Below(quint32(count + 1));
      lines.insert(lines.begin() + qsizetype(at), TGCodeLine());
    }
  }
}

void CheckFindAll(const TLines& lines, fuzz::TChooser& chooser) {
  for (size_t i = 0; i < lines.size() + 2; ++i) CheckFind(lines, QString::number(i));
  for (const char* tag : {"", "#home", "-1", "007", "1 ", "+1", "99999999999"})
    CheckFind(lines, QString::fromLatin1(tag));
  CheckFind(lines, QString::number(chooser.Next()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray file = fuzz::Bytes(data, size);
  const QString path = fuzz::ScratchPath(QStringLiteral("program.gcode"));
  fuzz::WriteFile(path, file);
  TLines lines = Load(path);
  CheckLoaded(lines, file);
  for (const TGCodeLine& line : lines) CheckCleaning(line);

  fuzz::TChooser chooser(file);
  // The reader takes the file in blocks of 64 KiB: a long first line puts the
  // first bytes of the input on the boundary between blocks, where a line
  // break that starts the input (a CR LF, say) is cut in two.
  if (file.left(3).contains('\r') || file.left(3).contains('\n')) {
    const QByteArray padded = QByteArray((1 << 16) - 1 - qsizetype(size % 3), 'G') + file;
    fuzz::WriteFile(path, padded);
    CheckLoaded(Load(path), padded);
  }

  CheckFindAll(lines, chooser);
  Edit(lines, chooser);
  CheckFindAll(lines, chooser);
  RenumberProgramLines(lines);
  for (size_t i = 0; i < lines.size(); ++i)
    Require(lines[i].Number == qint32(i), "renumbering gives each line its index");
  CheckFindAll(lines, chooser);

  const QString saved = fuzz::ScratchPath(QStringLiteral("saved.gcode"));
  SaveProgramLines(lines, saved);
  const TLines reloaded = Load(saved);
  Require(reloaded.size() == lines.size(), "save then load gives as many lines",
          QStringLiteral("%1 saved, %2 loaded").arg(lines.size()).arg(reloaded.size()));
  for (size_t i = 0; i < lines.size(); ++i)
    Require(reloaded[i].Text == lines[i].Text, "save then load gives the same lines",
            QStringLiteral("line %1: %2").arg(i).arg(Shown(lines[i].Text)));
  return 0;
}
