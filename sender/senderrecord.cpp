// The record of each program run that TGCodeSender raises for the history:
// opened when a run begins, raised after each tool change and once when
// the run ends.
#include <QFileInfo>

#include "cnc.h"
#include "gcodesender.h"
#include "grblprotocol.h"

namespace {

void Widen(int& low, int& high, int value) {
  low = low == 0 ? value : std::min(low, value);
  high = std::max(high, value);
}

}  // namespace

void TGCodeSender::OpenRecord() {
  // A run started on a stale Idle: the one before has ended by now.
  if (Record) CloseRecord(TRunRecord::TEnding::Finished, QString());
  if (Run.SingleLine()) return;
  TRunRecord& record = Record.emplace();
  record.RunId = Run.Id;
  record.FileName = FileName.isEmpty() ? QString() : QFileInfo(FileName).absoluteFilePath();
  record.FileSize = ProgramFileSize;
  record.Checksum = ProgramChecksum;
  if (CurrentLine >= 0 && CurrentLine < LineCount())
    record.FirstLine = Lines[size_t(CurrentLine)].NumberText();
  record.Start = StartTime;
  // The model's time from the run's first line, once it is worked out.
  if (Timing.Ready() && CurrentLine >= 0 && CurrentLine < LineCount())
    record.EstimateMs = qint64(Timing.Estimate().FromLine(CurrentLine) * 1000);
  FollowOverrides();  // those in force as the run starts
}

void TGCodeSender::CloseRecord(TRunRecord::TEnding ending, const QString& text,
                               const QDateTime& end) {
  if (!Record) return;
  TRunRecord record = std::move(*Record);
  Record.reset();
  record.Ending = ending;
  record.EndText = text;
  record.LastLine = Run.LastAnsweredLine;
  record.End = end.isNull() ? Now() : end;
  record.ActualMs = std::max<qint64>(0, record.Start.msecsTo(record.End));
  if (OnRunRecord) OnRunRecord(record);
}

void TGCodeSender::NoteToolChange(const QString& toolLine) {
  if (!Record) return;
  Record->ToolChanges << toolLine;
  Record->LastLine = Run.LastAnsweredLine;
  Record->ActualMs = std::max<qint64>(0, Record->Start.msecsTo(Now()));
  if (OnRunRecord) OnRunRecord(*Record);
}

// The overrides the link last read (0 before any report told them).
void TGCodeSender::FollowOverrides() {
  if (!Record || !CNC || CNC->Overrides.X <= 0) return;
  const TAxisTriple& overrides = CNC->Overrides;
  Widen(Record->FeedMin, Record->FeedMax, int(overrides.X));
  int unused = 0;
  Widen(Record->RapidMin, unused, int(overrides.Y));
  Widen(Record->SpindleMin, Record->SpindleMax, int(overrides.Z));
}

// From each status report: the overrides in force.
void TGCodeSender::FollowRecord() {
  if (Record && CNC) FollowOverrides();
}
