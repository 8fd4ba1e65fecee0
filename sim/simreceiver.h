#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <deque>
#include <functional>

// A line as the firmware takes it from its receive buffer: cleaned (spaces,
// control characters and comments dropped, letters in upper case) and cut
// at 79 characters.
struct TSimLine {
  static constexpr int kSize = 80;  // 79 significant characters
  char Text[kSize + 1] = {};
  int Length = 0;
  bool Overflow = false;  // it had more than 79
  int RawLength = 0;      // bytes it took in the receive buffer, terminator included
};

// The receiving end of the serial line, as the firmware's serial interrupt
// and its 128-byte receive buffer have it: real-time bytes are picked out as
// they arrive and never enter the buffer; the rest waits there, line by
// line, for the main loop. Bytes that find the buffer full are lost.
//
// Bytes in flight: the line bytes received and not yet answered. They are
// counted when a batch of bytes arrives, before any of them is answered, so
// they say what the sender had written without having seen an answer: a
// sender that keeps to the character-counting rule never exceeds 128.
class TSimReceiver {
 public:
  static constexpr int kSize = 128;

  // A real-time byte (0x18, '?', '~', '!', and 0x80 and above) arrived.
  std::function<void(unsigned char byte)> OnRealtime;
  // A line's end arrived; the main loop may take the line now.
  std::function<void()> OnLineArrived;
  // Loud events: overflow, character counting broken.
  std::function<void(const QString& text)> OnLog;
  // Every line as it is taken, before it runs, terminator removed.
  std::function<void(const char* line, qsizetype size)> OnLineTaken;

  // A batch of bytes arrives at real time `now` (ms).
  void Receive(const char* data, qsizetype size, double now);
  bool HasLine() const { return !m_arrivals.empty(); }
  double NextArrival() const { return m_arrivals.front(); }  // real ms its end arrived
  // Takes the oldest complete line.
  void TakeLine(TSimLine& line);
  // The answer to a line of `rawLength` bytes went out.
  void Answered(int rawLength);
  // A reset: the buffer is emptied, nothing is in flight.
  void Clear();

  int Used() const { return m_count; }
  qint64 OverflowCount() const { return m_overflow; }
  int InFlight() const { return m_inFlight; }
  int MaxInFlight() const { return m_maxInFlight; }
  void ResetMaxInFlight() { m_maxInFlight = m_inFlight; }
  qint64 LineCount() const { return m_lineCount; }  // lines taken, never cleared
  const QStringList& Lines() const { return m_lines; }
  void ClearLines() { m_lines.clear(); }
  void SetRecordLines(bool on) { m_recordLines = on; }

 private:
  static bool IsRealtime(unsigned char c);
  void CountInFlight(const char* data, qsizetype size);
  void Log(const QString& text);

  std::array<char, kSize> m_ring{};
  int m_head = 0;  // oldest byte
  int m_count = 0;
  std::deque<double> m_arrivals;  // real ms at which each complete line's end arrived
  qint64 m_overflow = 0;
  int m_inFlight = 0;
  int m_maxInFlight = 0;
  bool m_inFlightWarned = false;
  QStringList m_lines;
  bool m_recordLines = true;
  qint64 m_lineCount = 0;
};
