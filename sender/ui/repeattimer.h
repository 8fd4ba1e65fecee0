#pragma once

#include <QTimer>
#include <functional>

// A repeating timer of the user-interface thread: OnTimer runs every
// Interval() milliseconds from Start() until Stop(), the first time one
// interval after Start(). Tests put it on a manual clock and let time pass
// with Advance(), so the ticks fall due at exact instants.
class TRepeatTimer {
 public:
  explicit TRepeatTimer(int intervalMs);
  TRepeatTimer(const TRepeatTimer&) = delete;
  TRepeatTimer& operator=(const TRepeatTimer&) = delete;

  std::function<void()> OnTimer;

  // Starts afresh (a running timer starts its interval again).
  void Start();
  void Stop();
  bool IsActive() const { return Active; }
  int Interval() const { return IntervalMs; }

  // From now on time passes only through Advance().
  void UseManualClock();
  // Manual clock: lets ms milliseconds pass, running every tick that falls
  // due on the way at its own instant.
  void Advance(int ms);

 private:
  QTimer Timer;
  int IntervalMs;
  bool Active = false;
  bool Manual = false;
  qint64 Now = 0;
  qint64 NextTick = 0;
};
