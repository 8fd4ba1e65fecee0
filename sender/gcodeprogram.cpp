// The program model of TGCodeSender: loading, saving, numbering and finding
// lines.
#include <QFileInfo>
#include <limits>

#include "cnc.h"
#include "gcodesender.h"
#include "gcodewords.h"
#include "programload.h"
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

bool TGCodeSender::MayLoad(const QString& fileName) {
  const QFileInfo info(fileName);
  if (!info.exists()) return false;
  if (Run.Streaming()) {
    Messages.Add(QStringLiteral("GSENDER: STOP THE RUNNING PROGRAM BEFORE LOADING ANOTHER"));
    return false;
  }
  // A device or a pipe (/dev/zero) may never end.
  if (!info.isFile()) throw TFileError(fileName, QStringLiteral("is not a regular file"));
  return true;
}

bool TGCodeSender::LoadProgram(const QString& fileName) {
  if (!MayLoad(fileName)) return false;
  // Read first: a file that cannot be read leaves the program as it was.
  TProgramLoad load(fileName);
  load.Reader.Step(QDeadlineTimer(QDeadlineTimer::Forever));
  CancelLoadProgram();
  TakeProgram(load);
  return true;
}

std::vector<TGCodeLine> TGCodeSender::TakeProgram(TProgramLoad& load) {
  OperatorStarts();
  std::vector<TGCodeLine> replaced = std::exchange(Lines, load.Reader.TakeLines());
  CurrentLine = 0;
  FileName = load.FileName;
  ProgramFileSize = load.Reader.FileSize();
  ProgramChecksum = load.Reader.Checksum();
  ProgramEstimateMs.reset();
  // Answers still due for lines of the previous program must not be stored
  // on the lines of this one.
  FirstRunOfProgram = Run.Id + 1;
  for (const QString& message : load.Unsendable.Messages()) Messages.Add(message);
  FeaturesChecked = false;
  ReportLinesWithoutFeature();
  return replaced;
}

bool TGCodeSender::BeginLoadProgram(const QString& fileName) {
  CancelLoadProgram();
  if (!MayLoad(fileName)) return false;
  Load = std::make_shared<TProgramLoad>(fileName);
  QObject::connect(&Load->Steps, &QTimer::timeout, &Load->Steps, [this] { LoadStep(0); });
  Load->Steps.start(0);
  LoadStep(LoadAtOnceBytes);
  return true;
}

void TGCodeSender::CancelLoadProgram() {
  if (LoadingProgram()) Load.reset();
}

bool TGCodeSender::LoadingProgram() const {
  return Load && !Load->Releasing;
}

QString TGCodeSender::LoadingFileName() const {
  return LoadingProgram() ? Load->FileName : QString();
}

double TGCodeSender::LoadProgress() const {
  return LoadingProgram() ? Load->Reader.Progress() : 0;
}

void TGCodeSender::LoadStep(qint64 atLeast) {
  // A handler below may start another load; this one lives to the end.
  const std::shared_ptr<TProgramLoad> load = Load;
  if (!load) return;
  const QDeadlineTimer deadline(LoadStepMs);
  if (load->Releasing) {
    std::vector<TGCodeLine>& replaced = load->Replaced;
    while (!replaced.empty() && !deadline.hasExpired())
      for (int i = 0; i < 4096 && !replaced.empty(); ++i) replaced.pop_back();
    if (replaced.empty() && Load == load) Load.reset();
    return;
  }
  try {
    if (!load->Reader.Step(deadline, atLeast)) {
      if (OnLoadProgress) OnLoadProgress();
      return;
    }
  } catch (const TFileError& error) {
    EndLoad(false, QString::fromStdString(error.what()));
    return;
  }
  if (Run.Streaming()) {
    const QString refusal =
        QStringLiteral("GSENDER: A PROGRAM RUN STARTED WHILE %1 WAS LOADING; IT WAS NOT LOADED")
            .arg(QFileInfo(load->FileName).fileName());
    Messages.Add(refusal);
    EndLoad(false, QString());
    return;
  }
  load->Replaced = TakeProgram(*load);
  load->Releasing = true;
  if (OnLoadEnd) OnLoadEnd(true, QString());
}

void TGCodeSender::EndLoad(bool loaded, const QString& problem) {
  Load.reset();
  if (OnLoadEnd) OnLoadEnd(loaded, problem);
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
TLineFault TGCodeSender::FindRunFault(std::string_view text) const {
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

void TGCodeSender::SaveProgram(const QString& fileName) const {
  TSafeFile file(fileName);
  std::string block;
  constexpr size_t BlockSize = 1 << 16;
  block.reserve(BlockSize + 256);
  for (const TGCodeLine& line : Lines) {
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
