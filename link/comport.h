#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

// The serial port as the link sees it: a named port that is opened, written
// synchronously and read when characters are waiting. The real one wraps
// QSerialPort; tests may put a fake in its place.
class TComPort {
 public:
  virtual ~TComPort() = default;

  virtual bool Open() = 0;
  virtual void Close() = 0;
  virtual bool Connected() const = 0;
  virtual QString Name() const = 0;
  // Returns when the port has taken every byte, with the number of bytes it
  // took: data.size() when the write succeeded, fewer when it failed (a
  // failure part-way leaves the first bytes on the wire).
  virtual qint64 Write(const QByteArray& data) = 0;
  // Every character waiting, NUL characters already discarded.
  virtual QByteArray ReadAll() = 0;
  virtual qint64 BytesWaiting() const = 0;
  // The characters waiting, left waiting.
  virtual QByteArray Peek() const = 0;
  // Why the last Open or Write failed; may be empty.
  virtual QString ErrorText() const { return QString(); }

  // Characters are waiting to be read.
  std::function<void()> OnRxChar;
  // The port failed while open (device gone, read error); it is closed now.
  std::function<void(const QString& reason)> OnPortLost;
};
