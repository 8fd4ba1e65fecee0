/*
 * Turns controller, sender and file values into the read-out's strings. QString::asprintf and
 * plain arg() format numbers without the locale, so a point is always the decimal separator.
 * FitPortName is the only function that depends on rendering; it measures with the font metrics it
 * is handed. None of these functions keeps state between calls.
 */
#include "readoutformat.h"
#include "grblprotocol.h"

#include <QFileInfo>
#include <QFontMetrics>

#include "cnc.h"
#include "gcodesender.h"

QString FormatPosition(double value) {
  return QString::asprintf("%3.3f", value);
}

QString FormatSpindleSpeed(double rpm) {
  return QString::asprintf("%3.0f", rpm);
}

QString FormatToolLabel(const QString& id, const QString& name) {
  if (id.isEmpty()) return QStringLiteral("NO TOOL SET");
  return QStringLiteral("%1: %2").arg(id, name);
}

QString FormatWorkingTime(qint64 milliseconds) {
  constexpr qint64 day = 24 * 3600;
  // Negative spans are clamped to zero and the rest is wrapped to one day; for example 90,061,000
  // ms is 90,061 s, which wraps to 3,661 s and prints as "01:01:01".
  const qint64 seconds = std::max<qint64>(milliseconds, 0) / 1000 % day;
  return QString::asprintf("%02d:%02d:%02d", int(seconds / 3600), int(seconds / 60 % 60),
                           int(seconds % 60));
}

QString SenderStatusName(TGCodeSenderStatus status) {
  static const char* const names[] = {"gcsIdle",       "gcsRun",   "gcsHold",
                                      "gcsToolChange", "gcsStop",  "gcsFinish",
                                      "gcsHome",       "gcsAlarm", "gcsReset"};
  const int index = int(status);
  // A value outside the table, such as 9, prints as "gcs9" instead of indexing past the array.
  if (index < 0 || index >= int(std::size(names))) return QStringLiteral("gcs%1").arg(index);
  return QString::fromLatin1(names[index]);
}

QString FormatProgress(qsizetype currentLine, qsizetype lineCount, double progress) {
  return QString::asprintf("Line %lld of %lld GCode sent (%3.1f%%)", qlonglong(currentLine),
                           qlonglong(lineCount), progress);
}

QString FormatExecuted(qsizetype executed, bool finishing) {
  return finishing ? QStringLiteral(", machine finishing")
                   : QStringLiteral(", %1 executed").arg(executed);
}

QString FormatTimeEstimate(double wholeSeconds, double leftSeconds, const QDateTime& end) {
  // Any left time of zero or more wins; with left −1 and whole 125 the whole estimate is shown
  // instead.
  if (leftSeconds >= 0)
    return QStringLiteral("Left %1, ends %2")
        .arg(DurationText(leftSeconds), end.toString(QStringLiteral("hh:mm")));
  if (wholeSeconds >= 0) return QStringLiteral("Estimate %1").arg(DurationText(wholeSeconds));
  return QString();
}

QString FormatLoadProgress(const QString& fileName, double part) {
  // The fraction is truncated, not rounded: 0.456 shows as 45%.
  return QStringLiteral("Loading %1 (%2%)").arg(fileName).arg(int(part * 100));
}

QString FormatPendingCommand(const std::deque<TPendingCommand>& pending) {
  if (pending.empty()) return QString();
  // Only the oldest entry is shown; later pending commands are not mentioned.
  return QStringLiteral("%1 (%2)").arg(pending.front().Command, pending.front().Tag);
}

QString FormatControllerState(const QString& state, int stateIndex) {
  return QStringLiteral("%1 (%2)").arg(state).arg(stateIndex);
}

QString FormatVersionBar(const QString& machineName, const QString& version,
                         const QString& portName) {
  return QStringLiteral("%1 GRBL VER: %2 on %3").arg(machineName, version, portName);
}

QString FitPortName(const QString& before, const QString& port, const QString& after,
                    const QFontMetrics& metrics, int width) {
  const QString whole = before + port + after;
  // elidedText returns its input unchanged exactly when the text already fits in width.
  if (metrics.elidedText(whole, Qt::ElideRight, width) == whole) return whole;
  // Below this the port would be no more than an ellipsis.
  const int smallestPort = metrics.horizontalAdvance(QStringLiteral("/dev/…port0"));
  // Pieces measured apart are not always as wide as the whole, so the port's
  // room shrinks until the whole fits by the measure that would cut it.
  int portRoom = width - metrics.horizontalAdvance(before + after);
  for (;;) {
    const QString shortPort =
        metrics.elidedText(port, Qt::ElideMiddle, std::max(portRoom, smallestPort));
    const QString text = before + shortPort + after;
    const QString fitted = metrics.elidedText(text, Qt::ElideRight, width);
    // The loop ends once the text fits, or once the port has been cut to its floor; in that case
    // fitted is the whole text cut at its end.
    if (fitted == text || portRoom <= smallestPort) return fitted;
    // The port's room shrinks by the overshoot, and by at least 1 px, so each pass makes progress;
    // a text measuring 312 px against a width of 300 loses 12 px.
    portRoom -= std::max(1, metrics.horizontalAdvance(text) - width);
  }
}

QString DoorStateNote(const QString& state) {
  if (state == Grbl::DoorClosedReady) return QStringLiteral("closed, ready to resume");
  if (state == Grbl::DoorOpen) return QStringLiteral("open, close it to resume");
  if (state == Grbl::DoorOpening) return QStringLiteral("opened, stopping");
  if (state == Grbl::DoorResuming) return QStringLiteral("closed, resuming");
  return QStringLiteral("safety door");
}

std::optional<QString> ToolOfferDigits(const QString& fileName) {
  const QString name = QFileInfo(fileName).completeBaseName();
  // The search is case-sensitive and takes the first match. "a.T3x.gcode" gives "3x", because what
  // follows ".T" is not checked for digits, and "shaft.t2.gcode" gives none.
  const int at = name.indexOf(QStringLiteral(".T"));
  if (at < 0) return std::nullopt;
  return name.mid(at + 2);
}

QString ToolChangeCaption(const QString& line, const QString& toolName) {
  // Both values go into a single multi-arg call, so a "%1" inside line is not replaced again by
  // toolName.
  return QStringLiteral("Please change instrument to %1 \n\r%2").arg(line, toolName);
}
