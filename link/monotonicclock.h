#pragma once

#include <QElapsedTimer>

// Milliseconds on a clock that never goes back, counted from its first use
// in this process: the default clock of the link and the sender.
inline qint64 MonotonicMs() {
  static QElapsedTimer started = [] {
    QElapsedTimer timer;
    timer.start();
    return timer;
  }();
  return started.elapsed();
}
