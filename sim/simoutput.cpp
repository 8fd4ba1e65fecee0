/*
 * Collects everything the firmware writes in one buffer: each writer appends a CR LF terminated
 * line, reports append through Text(), and Flush passes the whole buffer to OnOutput once, then
 * empties it.
 */
#include "simoutput.h"

void TSimOutput::Line(const char* text) {
  m_text += text;
  m_text += "\r\n";
}

void TSimOutput::Message(const char* text) {
  m_text += "[MSG:";
  m_text += text;
  m_text += "]\r\n";
}

void TSimOutput::Alarm(TAlarm alarm) {
  m_text += "ALARM:";
  m_text += QByteArray::number(int(alarm));
  m_text += "\r\n";
}

void TSimOutput::Answer(TStatus status) {
  if (status == TStatus::Ok) {
    m_text += "ok\r\n";
    return;
  }
  m_text += "error:";
  m_text += QByteArray::number(int(status));
  m_text += "\r\n";
}

// "Grbl 1.1h": the version up to its second point.
void TSimOutput::Greeting(const QByteArray& version) {
  // Searching from index 2 skips the first point, so "1.1h.x" prints as "1.1h", and "1.1h" is
  // printed whole.
  const qsizetype end = version.indexOf('.', 2);
  m_text += "\r\nGrbl ";
  m_text += end < 0 ? version : version.left(end);
  m_text += " ['$' for help]\r\n";
}

void TSimOutput::Flush() {
  if (m_text.isEmpty()) return;
  if (OnOutput) OnOutput(m_text);
  m_text.resize(0);
}
