// The program model of TGCodeSender: loading, saving, numbering and finding
// lines.
#include <QFileInfo>
#include <limits>

#include "gcodesender.h"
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
  if (Streaming) {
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
  // Answers still due for lines of the previous program must not be stored
  // on the lines of this one.
  StaleProgramAnswers = PendingProgramLines();
  for (const QString& message : load.Unsendable.Messages()) Messages.Add(message);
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
  if (Streaming) {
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
