#pragma once

#include <QDateTime>
#include <QString>
#include <deque>
#include <optional>

class QFontMetrics;
struct TPendingCommand;
enum TGCodeSenderStatus : quint8;

// Texts of the read-out, with a point as decimal separator whatever the
// locale.

// "%3.3f": at least three characters, three decimals ("1.500", "-0.250").
QString FormatPosition(double value);
// "%3.0f": rounded to a whole number, no decimal point.
QString FormatSpindleSpeed(double rpm);
// "ID: Name", or "NO TOOL SET" when the ID is empty.
QString FormatToolLabel(const QString& id, const QString& name);
// Hours, minutes and seconds of the day ("hh:nn:ss"); 24 hours or more start
// again at 00:00:00. Negative spans count as zero.
QString FormatWorkingTime(qint64 milliseconds);
// The status's own name: "gcsIdle", "gcsRun", ...
QString SenderStatusName(TGCodeSenderStatus status);
// "Line %d of %d GCode sent (%3.1f%%)".
QString FormatProgress(qsizetype currentLine, qsizetype lineCount, double progress);
// Beside the progress during and after a run: ", %d executed" (lines the
// controller has answered), or ", machine finishing" while the machine
// still runs what it was given after the last line was handed over.
QString FormatExecuted(qsizetype executed, bool finishing);
// The time of the program: "Left h:mm:ss, ends hh:mm" during a run (left
// not negative), "Estimate h:mm:ss" with a program's estimate, else empty.
QString FormatTimeEstimate(double wholeSeconds, double leftSeconds, const QDateTime& end);
// While a program loads: "Loading shaft.gcode (45%)"; part is 0 to 1.
QString FormatLoadProgress(const QString& fileName, double part);
// "command (tag)" of the oldest pending command; empty when none.
QString FormatPendingCommand(const std::deque<TPendingCommand>& pending);
// "State (index)", e.g. "Idle (0)", "Home (-1)".
QString FormatControllerState(const QString& state, int stateIndex);
// "%s GRBL VER: %s on %s".
QString FormatVersionBar(const QString& machineName, const QString& version,
                         const QString& portName);
// before + port + after in at most width pixels: a port name too long for
// that is shortened in its middle ("/dev/serial/by…port0"), so both its
// start and its end stay readable; when not even that fits, the whole text
// is cut at its end.
QString FitPortName(const QString& before, const QString& port, const QString& after,
                    const QFontMetrics& metrics, int width);
// What a door state word tells the operator: "Door:0" closed and ready to
// resume, "Door:1" open, "Door:2" opened and stopping, "Door:3" closed and
// resuming.
QString DoorStateNote(const QString& state);

// The text after the first ".T" of a program file's name without folder and
// last extension ("shaft.T2.gcode" gives "2"); none when the name has no ".T".
std::optional<QString> ToolOfferDigits(const QString& fileName);
// The tool-change prompt: "Please change instrument to %s ", LF, CR, "%s".
QString ToolChangeCaption(const QString& line, const QString& toolName);
