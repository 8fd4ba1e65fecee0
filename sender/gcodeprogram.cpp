// The program model of TGCodeSender: loading, saving, numbering and finding
// lines.
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <limits>

#include "cnc.h"
#include "gcodesender.h"
#include "gcodewords.h"

namespace {

// Reads the file in blocks and hands each line over in pieces: piece(p, n)
// for characters, lineEnd() after each line. CR LF, LF and CR all end a line;
// the last line needs no line end.
template <class Piece, class LineEnd>
void SplitLines(QFile& file, Piece piece, LineEnd lineEnd) {
  constexpr qint64 BlockSize = 1 << 16;
  std::vector<char> block(BlockSize);
  bool afterCR = false;  // the previous block ended in CR: a leading LF belongs to it
  bool open = false;     // characters after the last line end
  for (;;) {
    const qint64 got = file.read(block.data(), BlockSize);
    if (got < 0)
      throw TFileError(file.fileName(),
                       QStringLiteral("cannot be read (%1)").arg(file.errorString()));
    if (got == 0) break;
    const char* p = block.data();
    const char* end = p + got;
    if (afterCR && *p == '\n') ++p;
    afterCR = false;
    while (p < end) {
      const char* stop = p;
      while (stop < end && *stop != '\n' && *stop != '\r') ++stop;
      if (stop > p) piece(p, size_t(stop - p));
      if (stop == end) {
        open = true;
        break;
      }
      lineEnd();
      open = false;
      p = stop + 1;
      if (*stop == '\r') {
        if (p == end)
          afterCR = true;
        else if (*p == '\n')
          ++p;
      }
    }
  }
  if (open) lineEnd();
}

// The lines of a program file. A first pass counts them, so the list is
// allocated once at its final size and a long program is never held twice.
std::vector<TGCodeLine> ReadProgramLines(const QString& fileName) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly))
    throw TFileError(fileName, QStringLiteral("cannot be read (%1)").arg(file.errorString()));
  size_t count = 0;
  SplitLines(
      file, [](const char*, size_t) {}, [&count] { ++count; });
  if (count > size_t(std::numeric_limits<qint32>::max()))
    throw TFileError(fileName, QStringLiteral("has too many lines (%1)").arg(count));
  if (!file.seek(0))
    throw TFileError(fileName, QStringLiteral("cannot be read (%1)").arg(file.errorString()));

  std::vector<TGCodeLine> lines;
  lines.reserve(count);
  std::string current;
  SplitLines(
      file, [&current](const char* p, size_t n) { current.append(p, n); },
      [&] {
        // A copy sized to the line: the growing buffer would waste its slack
        // on every one of a million lines.
        lines.emplace_back(std::string(current), qint32(lines.size()));
        current.clear();
      });
  return lines;
}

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

bool TGCodeSender::LoadProgram(const QString& fileName) {
  const QFileInfo info(fileName);
  if (!info.exists()) return false;
  if (Run.Streaming()) {
    Messages.Add(QStringLiteral("GSENDER: STOP THE RUNNING PROGRAM BEFORE LOADING ANOTHER"));
    return false;
  }
  // A device or a pipe (/dev/zero) may never end.
  if (!info.isFile()) throw TFileError(fileName, QStringLiteral("is not a regular file"));
  // Read first: a file that cannot be read leaves the program as it was.
  std::vector<TGCodeLine> lines = ReadProgramLines(fileName);
  OperatorStarts();
  Lines = std::move(lines);
  CurrentLine = 0;
  FileName = fileName;
  // Answers still due for lines of the previous program must not be stored
  // on the lines of this one.
  FirstRunOfProgram = Run.Id + 1;
  ReportUnsendableLines();
  FeaturesChecked = false;
  ReportLinesWithoutFeature();
  return true;
}

TGCodeSender::TLineFault TGCodeSender::FindLineFault(std::string_view text) {
  TLineFault fault;
  const size_t at = FindControllerByte(text);
  if (at != std::string_view::npos) {
    fault.Kind = TLineFault::ControllerByte;
    fault.Byte = static_cast<unsigned char>(text[at]);
    fault.Column = at + 1;
    return fault;
  }
  // The text sent for a line is never longer than the line.
  if (text.size() <= ControllerLineLimit) return fault;
  const std::string sent = ControllerText(text);
  const size_t length = ControllerLineLength(sent);
  if (length > ControllerLineLimit) {
    fault.Length = length;
    fault.Limit = ControllerLineLimit;
  } else if (sent.size() >= size_t(TCNC::CommandBudget)) {
    // Short for the controller, but the link never takes so many bytes.
    fault.Length = sent.size();
    fault.Limit = size_t(TCNC::CommandBudget - 1);
  } else {
    return fault;
  }
  fault.Kind = TLineFault::TooLong;
  return fault;
}

namespace {

// The line holds the word M7 (mist coolant).
bool AsksForMist(std::string_view text) {
  TGCodeWords words;
  if (!words.Parse(text)) return false;
  for (size_t i = 0; i < words.Count; ++i)
    if (words.Words[i].Letter == 'M' && CodeTenths(words.Words[i].Value) == 70) return true;
  return false;
}

}  // namespace

// What keeps a line from running on this controller: what any controller
// refuses, and a word this controller's build lacks (mist coolant, which
// it answers with an error that would stop the run at the line).
TGCodeSender::TLineFault TGCodeSender::FindRunFault(std::string_view text) const {
  TLineFault fault = FindLineFault(text);
  if (fault.Kind != TLineFault::None) return fault;
  if (CNC && CNC->OptionsKnown() && !CNC->HasOption(u'M') && AsksForMist(StripGCodeText(text))) {
    fault.Kind = TLineFault::MissingFeature;
    fault.Feature = QStringLiteral("MIST COOLANT (M7)");
  }
  return fault;
}

QString TGCodeSender::LineFaultText(const TGCodeLine& line, const TLineFault& fault) const {
  switch (fault.Kind) {
    case TLineFault::ControllerByte:
      return QStringLiteral(
                 "GSENDER: LINE %1 HOLDS BYTE %2, WHICH THE CONTROLLER WOULD TAKE AS A COMMAND OF "
                 "ITS OWN, RUN STOPPED")
          .arg(line.NumberText(), ByteText(fault.Byte));
    case TLineFault::TooLong:
      return QStringLiteral(
                 "GSENDER: LINE %1 IS TOO LONG FOR THE CONTROLLER (%2 CHARACTERS WITHOUT SPACES "
                 "AND COMMENTS, AT MOST %3), RUN STOPPED")
          .arg(line.NumberText())
          .arg(fault.Length)
          .arg(fault.Limit);
    case TLineFault::MissingFeature:
      return QStringLiteral(
                 "GSENDER: LINE %1 ASKS FOR %2, WHICH THIS CONTROLLER LACKS, RUN STOPPED BEFORE "
                 "IT")
          .arg(line.NumberText(), fault.Feature);
    case TLineFault::None:
      break;
  }
  return QString();
}

// Named as soon as the controller's build options are known: at load, or
// when the controller tells them.
void TGCodeSender::ReportLinesWithoutFeature() {
  if (FeaturesChecked || !CNC || !CNC->OptionsKnown()) return;
  FeaturesChecked = true;
  if (CNC->HasOption(u'M')) return;
  constexpr int Named = 5;
  qsizetype count = 0;
  QStringList named;
  for (const TGCodeLine& line : Lines) {
    if (FindRunFault(line.Text).Kind != TLineFault::MissingFeature) continue;
    if (++count <= Named) named << QStringLiteral("LINE %1").arg(line.NumberText());
  }
  if (count == 0) return;
  Messages.Add(QStringLiteral("GSENDER: %1 %2 MIST COOLANT (M7), WHICH THIS CONTROLLER LACKS; A "
                              "RUN STOPS THERE: %3%4")
                   .arg(QString::number(count),
                        QString::fromLatin1(count == 1 ? "LINE ASKS FOR" : "LINES ASK FOR"),
                        named.join(QStringLiteral(", ")),
                        count > Named ? QStringLiteral(", ...") : QString()));
}

void TGCodeSender::ReportUnsendableLines() {
  constexpr int Named = 5;
  struct TFound {
    qsizetype Count = 0;
    QStringList Named;
  } withBytes, tooLong;
  for (const TGCodeLine& line : Lines) {
    const TLineFault fault = FindLineFault(line.Text);
    switch (fault.Kind) {
      case TLineFault::None:
        continue;
      case TLineFault::ControllerByte:
        if (++withBytes.Count <= Named)
          withBytes.Named << QStringLiteral("LINE %1 (BYTE %2 AT COLUMN %3)")
                                 .arg(line.NumberText(), ByteText(fault.Byte))
                                 .arg(fault.Column);
        continue;
      case TLineFault::TooLong:
        if (++tooLong.Count <= Named)
          tooLong.Named
              << QStringLiteral("LINE %1 (%2 CHARACTERS)").arg(line.NumberText()).arg(fault.Length);
        continue;
    }
  }
  const auto list = [](const TFound& found) {
    return found.Named.join(QStringLiteral(", ")) +
           (found.Count > Named ? QStringLiteral(", ...") : QString());
  };
  const auto report = [&](const TFound& found, const char* one, const char* many,
                          const QString& what) {
    if (found.Count == 0) return;
    Messages.Add(QStringLiteral("GSENDER: %1 %2 %3; A RUN STOPS THERE: %4")
                     .arg(QString::number(found.Count),
                          QString::fromLatin1(found.Count == 1 ? one : many), what, list(found)));
  };
  report(withBytes, "LINE HOLDS", "LINES HOLD",
         QStringLiteral("CHARACTERS THE CONTROLLER WOULD TAKE AS COMMANDS OF ITS OWN"));
  report(tooLong, "LINE IS", "LINES ARE",
         QStringLiteral("LONGER THAN THE CONTROLLER TAKES (AT MOST %1 CHARACTERS WITHOUT SPACES "
                        "AND COMMENTS)")
             .arg(ControllerLineLimit));
}

void TGCodeSender::SaveProgram(const QString& fileName) const {
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly))
    throw TFileError(fileName, QStringLiteral("cannot be written (%1)").arg(file.errorString()));
  std::string block;
  constexpr size_t BlockSize = 1 << 16;
  block.reserve(BlockSize + 256);
  bool ok = true;
  for (const TGCodeLine& line : Lines) {
    block += line.Text;
    block += "\r\n";
    if (block.size() >= BlockSize) {
      ok = ok && file.write(block.data(), qint64(block.size())) == qint64(block.size());
      block.clear();
    }
  }
  if (!block.empty())
    ok = ok && file.write(block.data(), qint64(block.size())) == qint64(block.size());
  if (!ok || !file.commit())
    throw TFileError(fileName, QStringLiteral("cannot be written (%1)").arg(file.errorString()));
}

void TGCodeSender::RenumberLines() {
  for (size_t i = 0; i < Lines.size(); ++i) Lines[i].Number = qint32(i);
}

qsizetype TGCodeSender::FindLine(const QString& tag) const {
  if (tag.isEmpty()) {
    for (size_t i = 0; i < Lines.size(); ++i)
      if (Lines[i].Number == TGCodeLine::NoNumber) return qsizetype(i);
    return -1;
  }
  const qint64 number = TagNumber(tag);
  if (number < 0) return -1;
  // Load and renumbering give every line its index as number, and inserting
  // or deleting lines keeps the numbers in increasing order, so a line that
  // carries its own index as number is the only one with that number.
  if (number < qint64(Lines.size()) && Lines[size_t(number)].Number == number)
    return qsizetype(number);
  for (size_t i = 0; i < Lines.size(); ++i)
    if (Lines[i].Number == number) return qsizetype(i);
  return -1;
}

QString TGCodeSender::StripGCodeLine(const TGCodeLine& line) {
  const std::string cleaned = StripGCodeText(line.Text);
  return QString::fromLatin1(cleaned.data(), qsizetype(cleaned.size()));
}
