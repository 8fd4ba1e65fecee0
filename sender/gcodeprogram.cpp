// The program model of TGCodeSender: loading, saving, numbering and finding
// lines.
#include <QFileInfo>

#include "cnc.h"
#include "gcodesender.h"
#include "gcodewords.h"
#include "programfile.h"
#include "programload.h"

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
  // Answers still due for lines of the previous program must not be stored
  // on the lines of this one.
  FirstRunOfProgram = Run.Id + 1;
  for (const QString& message : load.Unsendable.Messages()) Messages.Add(message);
  FeaturesChecked = false;
  ReportLinesWithoutFeature();
  Timing.ForgetRun();
  ProgramEdited();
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
  SaveProgramLines(Lines, fileName);
}

void TGCodeSender::RenumberLines() {
  RenumberProgramLines(Lines);
}

qsizetype TGCodeSender::FindLine(const QString& tag) const {
  return FindProgramLine(Lines, tag);
}

QString TGCodeSender::StripGCodeLine(const TGCodeLine& line) {
  return StrippedLineText(line);
}
