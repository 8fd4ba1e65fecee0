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
#include "gcodesender.h"

namespace {

using fuzz::Require;

QString Shown(const std::string& text) {
  return QString::fromLatin1(QByteArray::fromStdString(text).toHex());
}

void CheckLoaded(const TGCodeSender& sender, const QByteArray& file) {
  const QList<fuzz::TRawLine> expected = fuzz::SplitRawLines(file);
  Require(sender.Lines.size() == size_t(expected.size()), "one program line per file line",
          QStringLiteral("%1 lines, %2 expected").arg(sender.Lines.size()).arg(expected.size()));
  for (size_t i = 0; i < sender.Lines.size(); ++i) {
    const TGCodeLine& line = sender.Lines[i];
    Require(QByteArray::fromStdString(line.Text) == expected[qsizetype(i)].Text,
            "a program line holds its file line unchanged",
            QStringLiteral("line %1: %2").arg(i).arg(Shown(line.Text)));
    Require(line.Number == qint32(i) && !line.HasResponse(), "a loaded line is numbered from 0");
  }
  Require(sender.CurrentLine == 0, "a load starts at the first line");
}

void CheckCleaning(const TGCodeLine& line) {
  const QString cleaned = TGCodeSender::StripGCodeLine(line);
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
  Require(TGCodeSender::StripGCodeLine(again) == cleaned, "a cleaned line stays as it is");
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

qsizetype PlainFind(const TGCodeSender& sender, const QString& tag) {
  for (size_t i = 0; i < sender.Lines.size(); ++i)
    if (sender.Lines[i].NumberText() == tag) return qsizetype(i);
  return -1;
}

void CheckFind(const TGCodeSender& sender, const QString& tag) {
  Require(sender.FindLine(tag) == PlainFind(sender, tag),
          "FindLine gives the first line that carries the tag", tag);
}

// Deletes and inserts lines as the program view does, led by the input.
void Edit(TGCodeSender& sender, fuzz::TChooser& chooser) {
  const int edits = int(chooser.Below(6));
  for (int i = 0; i < edits; ++i) {
    const size_t count = sender.Lines.size();
    if (count > 0 && chooser.Below(2)) {
      sender.Lines.erase(sender.Lines.begin() + qsizetype(chooser.Below(quint32(count))));
    } else {
      const size_t at = chooser.Below(quint32(count + 1));
      sender.Lines.insert(sender.Lines.begin() + qsizetype(at), TGCodeLine());
    }
  }
}

void CheckFindAll(const TGCodeSender& sender, fuzz::TChooser& chooser) {
  for (size_t i = 0; i < sender.Lines.size() + 2; ++i) CheckFind(sender, QString::number(i));
  for (const char* tag : {"", "#home", "-1", "007", "1 ", "+1", "99999999999"})
    CheckFind(sender, QString::fromLatin1(tag));
  CheckFind(sender, QString::number(chooser.Next()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray file = fuzz::Bytes(data, size);
  const QString path = fuzz::ScratchPath(QStringLiteral("program.gcode"));
  fuzz::WriteFile(path, file);
  // Made once: a sender is costly to make (its log is allocated up front).
  static TGCodeSender sender, paddedSender, reloaded;
  Require(sender.LoadProgram(path), "an existing program file loads");
  CheckLoaded(sender, file);
  for (const TGCodeLine& line : sender.Lines) CheckCleaning(line);

  fuzz::TChooser chooser(file);
  // The reader takes the file in blocks of 64 KiB: a long first line puts the
  // first bytes of the input on the boundary between blocks, where a line
  // break that starts the input (a CR LF, say) is cut in two.
  if (file.left(3).contains('\r') || file.left(3).contains('\n')) {
    const QByteArray padded = QByteArray((1 << 16) - 1 - qsizetype(size % 3), 'G') + file;
    fuzz::WriteFile(path, padded);
    paddedSender.LoadProgram(path);
    CheckLoaded(paddedSender, padded);
  }

  CheckFindAll(sender, chooser);
  Edit(sender, chooser);
  CheckFindAll(sender, chooser);
  sender.RenumberLines();
  for (size_t i = 0; i < sender.Lines.size(); ++i)
    Require(sender.Lines[i].Number == qint32(i), "renumbering gives each line its index");
  CheckFindAll(sender, chooser);

  const std::vector<TGCodeLine> edited = sender.Lines;
  const QString saved = fuzz::ScratchPath(QStringLiteral("saved.gcode"));
  sender.SaveProgram(saved);
  Require(reloaded.LoadProgram(saved), "a saved program loads");
  Require(reloaded.Lines.size() == edited.size(), "save then load gives as many lines",
          QStringLiteral("%1 saved, %2 loaded").arg(edited.size()).arg(reloaded.Lines.size()));
  for (size_t i = 0; i < edited.size(); ++i)
    Require(reloaded.Lines[i].Text == edited[i].Text, "save then load gives the same lines",
            QStringLiteral("line %1: %2").arg(i).arg(Shown(edited[i].Text)));
  return 0;
}
