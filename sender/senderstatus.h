#pragma once

#include <QtGlobal>

// The member's name is the status text the main screen shows.
enum TGCodeSenderStatus : quint8 {
  gcsIdle = 0,
  gcsRun = 1,
  gcsHold = 2,
  gcsToolChange = 3,  // declared, never entered: a tool change keeps gcsRun
  gcsStop = 4,
  gcsFinish = 5,
  gcsHome = 6,
  gcsAlarm = 7,
  gcsReset = 8,
};

// Progress of a tool change within a run.
enum TToolChangeState : quint8 {
  tcsNone = 0,
  tcsWaiting = 1,    // a tool line was reached; waiting for the machine at rest
  tcsPrompting = 2,  // OnToolChangeRequest is being raised
  tcsConfirmed = 3,  // the next turn reports completion and sends the tool line
  tcsAbandoned = 4,  // refused; lasts until the next run
};
