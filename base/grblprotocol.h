#pragma once

#include <QLatin1StringView>
#include <QString>

// What the controller's firmware (GRBL 1.1) takes and says on the serial
// line: its real-time bytes, its buffer limits and its state words.
namespace Grbl {

// ---- Real-time bytes: act at once, never buffered, no line end.
constexpr char StatusRequest = '?';
constexpr char FeedHold = '!';
constexpr char CycleStart = '~';
constexpr char SoftReset = 0x18;
constexpr char SafetyDoor = char(0x84);
constexpr char JogCancel = char(0x85);
constexpr char FeedOverrideReset = char(0x90);  // then +10, -10, +1, -1 % in order
constexpr char RapidOverrideFull = char(0x95);  // then 50 %, 25 %
constexpr char RapidOverrideHalf = char(0x96);
constexpr char RapidOverrideQuarter = char(0x97);
constexpr char SpindleOverrideReset = char(0x99);  // then +10, -10, +1, -1 % in order
constexpr char SpindleStopToggle = char(0x9E);

// ---- Buffers.
constexpr int ReceiveBufferBytes = 128;
// Characters of a line the firmware's line buffer holds, without the line's
// end; a longer line is refused (error:11).
constexpr int LineBufferChars = 79;
constexpr int PlannerBlocks = 15;  // usable blocks on the stock build
// The link takes a command only when it is shorter than this (bytes, without
// the line end), whatever the line buffer holds.
constexpr int CommandBudget = 126;

// ---- State words of the status report.
inline constexpr QLatin1StringView Idle{"Idle"};
inline constexpr QLatin1StringView Run{"Run"};
inline constexpr QLatin1StringView Jog{"Jog"};
inline constexpr QLatin1StringView Home{"Home"};
inline constexpr QLatin1StringView Alarm{"Alarm"};
inline constexpr QLatin1StringView Check{"Check"};
inline constexpr QLatin1StringView Sleep{"Sleep"};
inline constexpr QLatin1StringView HoldComplete{"Hold:0"};
inline constexpr QLatin1StringView HoldSlowing{"Hold:1"};
inline constexpr QLatin1StringView DoorClosedReady{"Door:0"};  // "~" resumes
inline constexpr QLatin1StringView DoorOpen{"Door:1"};         // "~" is ignored
inline constexpr QLatin1StringView DoorOpening{"Door:2"};      // still decelerating
inline constexpr QLatin1StringView DoorResuming{"Door:3"};     // closed, restoring

inline bool IsHold(const QString& state) {
  return state == HoldComplete || state == HoldSlowing;
}
inline bool IsDoor(const QString& state) {
  return state.startsWith(QLatin1StringView("Door"));
}
// The machine stands held or behind the door; "~" or the door moves it on.
inline bool IsSuspended(const QString& state) {
  return IsHold(state) || IsDoor(state);
}
// A completed hold or an open door: nothing moves, a reset keeps the
// position.
inline bool AtRestSuspended(const QString& state) {
  return state == HoldComplete || state == DoorClosedReady || state == DoorOpen;
}
// "~" resumes from these states; in the others it is ignored.
inline bool TakesCycleStart(const QString& state) {
  return state == HoldComplete || state == DoorClosedReady;
}
// A line that may move the machine: G-code, a jog, homing. Settings,
// reports and the unlock move nothing.
inline bool LineMayMove(const QString& line) {
  return !line.startsWith(u'$') || line.startsWith(QLatin1StringView("$J"), Qt::CaseInsensitive) ||
         line.startsWith(QLatin1StringView("$H"), Qt::CaseInsensitive);
}
// States in which nothing moves and no hold will come.
inline bool StandsWithoutHold(const QString& state) {
  return state == Alarm || state == Check || state == Sleep;
}

}  // namespace Grbl
