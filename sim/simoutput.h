#pragma once

#include <QByteArray>
#include <functional>

#include "simcodes.h"

// What the firmware writes, gathered until the end of a burst and then
// handed on in one piece, as a sender meets it in one read.
class TSimOutput {
 public:
  std::function<void(const QByteArray& bytes)> OnOutput;

  QByteArray& Text() { return m_text; }  // for reports to append to
  void Line(const char* text);           // text, then CR LF
  void Message(const char* text);        // [MSG:text]
  void Alarm(TAlarm alarm);              // ALARM:N
  void Answer(TStatus status);           // ok, error:N
  void Greeting(const QByteArray& version);
  void Flush();
  void Clear() { m_text.clear(); }

 private:
  QByteArray m_text;
};
