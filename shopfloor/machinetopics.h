#pragma once

#include <QString>

// The topics a panel publishes under velmora/<machine>/ and the shop board
// reads. Every payload is plain text; every topic is retained, so a
// board that starts later sees the current values at once.
namespace MachineTopics {

inline const QString Root = QStringLiteral("velmora");

// Leaves under velmora/<machine>/.
inline const QString Online = QStringLiteral("online");      // "online", or "offline" (last will)
inline const QString State = QStringLiteral("state");        // the controller's state word, "Hold"
inline const QString SubState = QStringLiteral("substate");  // "0" of "Hold:0"; empty when none
inline const QString Run = QStringLiteral("run");  // the sender: idle, run, hold, stop, finish, ...
inline const QString WorkPos = QStringLiteral("position/work");               // "X1.000 Z-2.500"
inline const QString MachinePos = QStringLiteral("position/machine");         // "X1.000 Z-2.500"
inline const QString SpindleSpeed = QStringLiteral("spindle/speed");          // rpm, "1200"
inline const QString SpindleDirection = QStringLiteral("spindle/direction");  // off, cw, ccw
inline const QString FeedOverride = QStringLiteral("override/feed");          // percent
inline const QString RapidOverride = QStringLiteral("override/rapid");
inline const QString SpindleOverride = QStringLiteral("override/spindle");
inline const QString Program = QStringLiteral("program");    // file name without folder
inline const QString Line = QStringLiteral("line");          // "<lines sent>/<lines>", "120/4000"
inline const QString Estimate = QStringLiteral("estimate");  // seconds left, only when known
inline const QString Message = QStringLiteral("message");    // the message below the progress
inline const QString Alarm =
    QStringLiteral("alarm");  // the alarm's text while in Alarm, else empty

// A name usable as one topic level: '/', '+', '#' and control characters
// become '_'; an empty name becomes "lathe".
QString MachineName(const QString& wanted);
QString Topic(const QString& machine, const QString& leaf);
// The filter a board subscribes to: every leaf of every machine.
QString EveryMachine();
// Splits velmora/<machine>/<leaf>; false for any other topic.
bool Split(const QString& topic, QString& machine, QString& leaf);

}  // namespace MachineTopics
