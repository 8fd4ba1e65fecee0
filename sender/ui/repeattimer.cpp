/*
 * Wraps a precise QTimer and also keeps its own clock, so tests can drive ticks through Advance
 * instead of real time.
 */
#include "repeattimer.h"

TRepeatTimer::TRepeatTimer(int intervalMs) : IntervalMs(intervalMs) {
  Timer.setInterval(intervalMs);
  Timer.setTimerType(Qt::PreciseTimer);
  QObject::connect(&Timer, &QTimer::timeout, &Timer, [this] {
    // A timeout already queued when Stop runs finds Active false and does nothing.
    if (Active && OnTimer) OnTimer();
  });
}

void TRepeatTimer::Start() {
  Active = true;
  // With interval 100, Start at Now 0 and Advance(250) tick at 100 and 200 and leave Now at 250.
  NextTick = Now + IntervalMs;
  if (!Manual) Timer.start();
}

void TRepeatTimer::Stop() {
  Active = false;
  Timer.stop();
}

void TRepeatTimer::UseManualClock() {
  Manual = true;
  Timer.stop();
}

void TRepeatTimer::Advance(int ms) {
  const qint64 until = Now + ms;
  // A tick may stop or restart the timer; each pass looks again.
  while (Active && NextTick <= until) {
    Now = NextTick;
    NextTick += IntervalMs;
    if (OnTimer) OnTimer();
  }
  Now = until;
}
