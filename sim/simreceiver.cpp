/*
 * Models the receiving end of the serial line. Receive splits each batch: real-time bytes go
 * straight to OnRealtime, and the rest go into a 128-byte ring, where each line terminator records
 * its arrival time in m_arrivals. TakeLine consumes the oldest line from the ring and cleans it
 * into a TSimLine. Answered then takes that line's raw length off the in-flight count that Receive
 * raised, which re-arms the overrun warning. Clear empties the ring and the in-flight state but
 * keeps the overflow and line totals.
 */
#include "simreceiver.h"

#include <algorithm>
#include <cstdio>

#include "simcodes.h"

bool TSimReceiver::IsRealtime(unsigned char c) {
  // Every byte at or above rtExtended counts as real-time, so such bytes never reach the ring and
  // never count as in flight.
  return c == rtReset || c == rtStatus || c == rtCycleStart || c == rtFeedHold || c >= rtExtended;
}

void TSimReceiver::Log(const QString& text) {
  if (OnLog) OnLog(text);
}

void TSimReceiver::CountInFlight(const char* data, qsizetype size) {
  int lineBytes = 0;
  for (qsizetype i = 0; i < size; ++i)
    if (!IsRealtime(static_cast<unsigned char>(data[i]))) ++lineBytes;
  // The whole batch is added before any of it is answered. For example, 100 bytes in flight plus a
  // 40-byte line gives 140, which is over 128, so one warning is logged until Answered brings the
  // count back to 128 or less.
  const int inFlight = m_inFlight + lineBytes;
  m_maxInFlight = std::max(m_maxInFlight, inFlight);
  if (inFlight > kSize && !m_inFlightWarned) {
    m_inFlightWarned = true;
    Log(QStringLiteral("SENDER OVERRUN: %1 line bytes in flight, more than the %2-byte receive "
                       "buffer holds (character counting broken)")
            .arg(inFlight)
            .arg(kSize));
  }
}

void TSimReceiver::Receive(const char* data, qsizetype size, double now) {
  CountInFlight(data, size);
  qint64 dropped = 0;
  for (qsizetype i = 0; i < size; ++i) {
    const unsigned char c = static_cast<unsigned char>(data[i]);
    if (IsRealtime(c)) {
      if (OnRealtime) OnRealtime(c);
      continue;
    }
    // Counted even when the byte is dropped below, matching CountInFlight, which counted every
    // line byte of the batch.
    ++m_inFlight;
    // A dropped terminator records no arrival, so the bytes that were kept run on into the next
    // line.
    if (m_count >= kSize) {
      ++dropped;
      continue;
    }
    m_ring[size_t((m_head + m_count) % kSize)] = char(c);
    ++m_count;
    // Either byte ends a line, so "\r\n" yields two arrivals: the second line is empty, and its
    // RawLength is 1.
    if (c == '\n' || c == '\r') {
      m_arrivals.push_back(now);
      if (OnLineArrived) OnLineArrived();
    }
  }
  if (dropped) {
    m_overflow += dropped;
    Log(QStringLiteral("RX OVERFLOW: %1 byte(s) dropped, the %2-byte receive buffer was full "
                       "(%3 dropped in all); the sender broke the character-counting rule")
            .arg(dropped)
            .arg(kSize)
            .arg(m_overflow));
  }
}

void TSimReceiver::TakeLine(TSimLine& line) {
  // Callers check HasLine() first; the loop below relies on a terminator already being in the
  // ring.
  m_arrivals.pop_front();
  line.Length = 0;
  line.Overflow = false;
  bool parenComment = false;
  bool semicolonComment = false;
  // The ring holds at most 128 bytes, one of which is the terminator, so raw never needs more than
  // 127.
  char raw[kSize];
  int rawLength = 0;
  for (;;) {
    const char c = m_ring[size_t(m_head)];
    m_head = (m_head + 1) % kSize;
    --m_count;
    if (c == '\n' || c == '\r') break;
    raw[rawLength++] = c;
    // Commented or overflowing bytes are still consumed so that the ring stays aligned to the next
    // line. A parenthesis comment ends at ')', while a semicolon comment lasts to the end of the
    // line.
    if (parenComment || semicolonComment || line.Overflow) {
      if (c == ')' && parenComment) parenComment = false;
      continue;
    }
    // Spaces, control bytes and '/' are counted in raw but never reach Text.
    if (static_cast<unsigned char>(c) <= ' ' || c == '/') continue;
    if (c == '(') {
      parenComment = true;
    } else if (c == ';') {
      semicolonComment = true;
    } else if (line.Length >= TSimLine::kSize - 1) {
      line.Overflow = true;
    } else {
      line.Text[line.Length++] = (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
    }
  }
  line.Text[line.Length] = 0;
  // The +1 counts the terminator, which Answered must give back.
  line.RawLength = rawLength + 1;
  ++m_lineCount;
  if (m_recordLines) m_lines.append(QString::fromLatin1(raw, rawLength));
  if (OnLineTaken) OnLineTaken(raw, rawLength);
}

void TSimReceiver::Answered(int rawLength) {
  // Clamped at zero, so an answer arriving after Clear cannot make the count negative.
  m_inFlight = std::max(0, m_inFlight - rawLength);
  if (m_inFlight <= kSize) m_inFlightWarned = false;
}

void TSimReceiver::Clear() {
  m_head = m_count = 0;
  m_arrivals.clear();
  m_inFlight = 0;
  m_inFlightWarned = false;
}
