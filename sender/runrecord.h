#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

// What the sender tells of one program run: raised after each tool change
// (Ending Running) and once when the run ends. Plain data, for whoever
// keeps the runs.
struct TRunRecord {
  enum class TEnding : quint8 {
    Running,         // under way (a tool change was just made)
    Finished,        // every line answered and the machine standing
    Stopped,         // stopped by the operator
    Failed,          // an error, an alarm or another fault stopped it
    ConnectionLost,  // the connection to the controller was lost
  };

  // The sender's number of the run, unique while the panel runs; not kept.
  quint32 RunId = 0;
  QString FileName;  // the program file as loaded
  qint64 FileSize = -1;
  QByteArray Checksum;  // SHA-256 of the file's bytes as loaded, hexadecimal
  QString FirstLine;    // program line numbers as the panel shows them
  QString LastLine;     // the last line the controller took; empty when none
  QDateTime Start;
  QDateTime End;  // null while Running
  std::optional<qint64> EstimateMs;
  qint64 ActualMs = 0;
  TEnding Ending = TEnding::Running;
  QString EndText;          // the message that ended the run
  QStringList ToolChanges;  // the tool lines changed at, as sent
  // Overrides in percent seen in the controller's reports during the run;
  // 0 when no report told them.
  int FeedMin = 0, FeedMax = 0, RapidMin = 0, SpindleMin = 0, SpindleMax = 0;

  bool operator==(const TRunRecord&) const = default;
};
