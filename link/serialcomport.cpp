/*
 * Reads the [ComPort] settings from the configuration file and drives a QSerialPort with them.
 * Writes bypass QSerialPort and go straight to its descriptor, polling while the device is full.
 * Failures reported by QSerialPort's signals or by a write go through Lose. Lose marks the port
 * lost at once, but closes it and calls OnRxChar and OnPortLost later, from the event loop. Open
 * clears that state, so a queued report for an earlier loss finds Lost false and does nothing.
 */
#include "serialcomport.h"

#include <poll.h>
#include <unistd.h>
#include <QDeadlineTimer>
#include <QMetaObject>
#include <cerrno>
#include <cstring>
#include <utility>

#include "inifile.h"

namespace {

// BaudRate values that are accepted as they stand, compared without regard to case; any other
// value except "Custom" gives 9600.
const char* const BaudRateNames[] = {"110",   "300",   "600",    "1200",   "2400",
                                     "4800",  "9600",  "14400",  "19200",  "38400",
                                     "56000", "57600", "115200", "128000", "256000"};

// The operator's words for a loss; the system's own text goes to LastError instead.
const char* const DeviceRemoved = "device removed";
const char* const WriteFailed = "writing to the device failed";

bool Is(const QString& text, const char* name) {
  return text.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

}  // namespace

TComPortSettings TComPortSettings::Read(const TIniFile& ini) {
  const QString section = QLatin1String(Section);
  TComPortSettings s;
  s.Port = ini.ReadString(section, QStringLiteral("Port"), s.Port);

  const QString baud =
      ini.ReadString(section, QStringLiteral("BaudRate"), QStringLiteral("115200"));
  // This fallback is used when the configured name matches none of the list: "9601" gives 9600,
  // although a missing key reads as "115200".
  s.BaudRate = 9600;
  if (Is(baud, "Custom")) {
    // A missing or non-numeric CustomBaudRate also gives 9600.
    s.BaudRate = ini.ReadInteger(section, QStringLiteral("CustomBaudRate"), 9600);
  } else {
    for (const char* name : BaudRateNames)
      if (Is(baud, name)) s.BaudRate = QByteArray(name).toInt();
  }

  const QString stop = ini.ReadString(section, QStringLiteral("StopBits"), QStringLiteral("1"));
  // The comparison is exact: any text other than "1.5" or "2", such as "1" or "3", gives one stop
  // bit.
  s.StopBits = stop == QLatin1String("1.5") ? QSerialPort::OneAndHalfStop
               : stop == QLatin1String("2") ? QSerialPort::TwoStop
                                            : QSerialPort::OneStop;

  const QString data = ini.ReadString(section, QStringLiteral("DataBits"), QStringLiteral("8"));
  s.DataBits = data == QLatin1String("5")   ? QSerialPort::Data5
               : data == QLatin1String("6") ? QSerialPort::Data6
               : data == QLatin1String("7") ? QSerialPort::Data7
                                            : QSerialPort::Data8;

  const QString parity = ini.ReadString(section, QStringLiteral("Parity"), QStringLiteral("None"));
  s.Parity = Is(parity, "Odd")     ? QSerialPort::OddParity
             : Is(parity, "Even")  ? QSerialPort::EvenParity
             : Is(parity, "Mark")  ? QSerialPort::MarkParity
             : Is(parity, "Space") ? QSerialPort::SpaceParity
                                   : QSerialPort::NoParity;

  const QString flow =
      ini.ReadString(section, QStringLiteral("FlowControl"), QStringLiteral("None"));
  // An unknown word gives Custom, not None; QtFlowControl then maps Custom to no flow control.
  s.FlowControl = Is(flow, "None")       ? TFlow::None
                  : Is(flow, "Hardware") ? TFlow::Hardware
                  : Is(flow, "Software") ? TFlow::Software
                                         : TFlow::Custom;
  return s;
}

QSerialPort::FlowControl TComPortSettings::QtFlowControl() const {
  switch (FlowControl) {
    case TFlow::Hardware:
      return QSerialPort::HardwareControl;
    case TFlow::Software:
      return QSerialPort::SoftwareControl;
    case TFlow::None:
    case TFlow::Custom:  // leaves the flow settings as they start: none
      break;
  }
  return QSerialPort::NoFlowControl;
}

TSerialComPort::TSerialComPort(const TComPortSettings& settings) : Settings(settings) {
  // While the port is lost, readyRead is ignored; the queued handler in Lose calls OnRxChar once
  // for the bytes it kept.
  QObject::connect(&Serial, &QSerialPort::readyRead, &Serial, [this] {
    if (!Lost && OnRxChar) OnRxChar();
  });
  QObject::connect(&Serial, &QSerialPort::errorOccurred, &Serial,
                   [this](QSerialPort::SerialPortError error) {
                     // The operator is told what happened in words; the
                     // system's own text (often a stale errno such as
                     // "Inappropriate ioctl for device") stays in ErrorText.
                     switch (error) {
                       case QSerialPort::ResourceError:
                       case QSerialPort::ReadError:
                       case QSerialPort::DeviceNotFoundError:
                         // These cases count only while the port is open, so a failure inside Open
                         // is left to Open's own return value and LastError.
                         if (Serial.isOpen()) Lose(DeviceRemoved, Serial.errorString());
                         break;
                       case QSerialPort::WriteError:
                         if (Serial.isOpen()) Lose(WriteFailed, Serial.errorString());
                         break;
                       default:
                         break;
                     }
                   });
}

// The callbacks are cleared before closing, so nothing calls out of a port that is being
// destroyed.
TSerialComPort::~TSerialComPort() {
  OnRxChar = nullptr;
  OnPortLost = nullptr;
  Serial.close();
}

// Lost, Leftover and LastError are reset, so bytes and errors from a lost session do not carry
// over into the new one.
bool TSerialComPort::Open() {
  if (Serial.isOpen()) Serial.close();
  Lost = false;
  Leftover.clear();
  LastError.clear();
  Serial.setPortName(Settings.Port);
  Serial.setBaudRate(Settings.BaudRate);
  Serial.setDataBits(Settings.DataBits);
  Serial.setParity(Settings.Parity);
  Serial.setStopBits(Settings.StopBits);
  Serial.setFlowControl(Settings.QtFlowControl());
  if (!Serial.open(QIODevice::ReadWrite)) {
    LastError = Serial.errorString();
    // The error is cleared so the failed open leaves no error state behind; its text is kept in
    // LastError.
    Serial.clearError();
    return false;
  }
  // A pseudo-terminal has no modem lines and refuses DTR; that is no error.
  // The signal is blocked so the refusal is not taken for a lost device.
  {
    const QSignalBlocker quiet(Serial);
    Serial.setDataTerminalReady(true);
  }
  // Clears whatever the refused DTR request left set, so the port starts without an error.
  Serial.clearError();
  return true;
}

void TSerialComPort::Close() {
  Serial.close();
}

bool TSerialComPort::Connected() const {
  return Serial.isOpen() && !Lost;
}

// Writes straight to the descriptor, waiting (bounded) while the device's
// buffer is full: the caller knows on return that every byte was taken.
qint64 TSerialComPort::Write(const QByteArray& data) {
  // A lost port counts as not connected even while QSerialPort still has it open.
  if (!Connected()) {
    LastError = QStringLiteral("%1 is not open").arg(Settings.Port);
    return 0;
  }
  const int fd = int(Serial.handle());
  const char* p = data.constData();
  qsizetype left = data.size();
  // One deadline covers the whole write, not each chunk: with 2000 ms, a device that accepts half
  // the bytes after 1500 ms has 500 ms left for the rest.
  QDeadlineTimer deadline(WriteTimeoutMs);
  while (left > 0) {
    // A partial write moves p forward and the loop writes the remainder.
    const ssize_t n = ::write(fd, p, size_t(left));
    if (n > 0) {
      p += n;
      left -= n;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // EAGAIN and EWOULDBLOCK mean the device buffer is full; they fall through to poll. Any other
    // error ends the write.
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      const int error = errno;
      const bool removed = error == EIO || error == ENXIO || error == ENODEV || error == EPIPE;
      Lose(removed ? DeviceRemoved : WriteFailed, QString::fromLocal8Bit(std::strerror(error)));
      // Returns the number of bytes the device took before the failure.
      return data.size() - left;
    }
    pollfd pfd{fd, POLLOUT, 0};
    const int ready = ::poll(&pfd, 1, int(deadline.remainingTime()));
    // A timeout only sets LastError; the port stays open and connected, and the caller gets the
    // partial count.
    if (ready == 0) {
      LastError =
          QStringLiteral("%1 took no data for %2 ms").arg(Settings.Port).arg(WriteTimeoutMs);
      return data.size() - left;
    }
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0 || (pfd.revents & (POLLERR | POLLHUP | POLLNVAL))) {
      Lose(DeviceRemoved, QStringLiteral("poll: the device hung up"));
      return data.size() - left;
    }
  }
  return data.size();
}

QByteArray TSerialComPort::ReadAll() {
  // Bytes kept from before a loss come first, so the order in which they were received is
  // preserved.
  QByteArray data = std::exchange(Leftover, QByteArray());
  if (Serial.isOpen()) data += Serial.readAll();
  data.removeIf([](char c) { return c == '\0'; });
  return data;
}

qint64 TSerialComPort::BytesWaiting() const {
  // This count includes NUL bytes, which ReadAll and Peek drop, so it can be larger than what they
  // return.
  return Leftover.size() + (Serial.isOpen() ? Serial.bytesAvailable() : 0);
}

QByteArray TSerialComPort::Peek() const {
  QByteArray data = Leftover;
  // QIODevice::peek reads through the device's buffer without taking.
  auto& serial = const_cast<QSerialPort&>(Serial);
  // NULs are dropped here as well, so Peek shows exactly what ReadAll would return.
  if (serial.isOpen()) data += serial.peek(serial.bytesAvailable());
  data.removeIf([](char c) { return c == '\0'; });
  return data;
}

// QSerialPort may report the failure from inside its own notifier, and on a
// pseudo-terminal again and again: the port is closed and the loss reported
// once, later, from the event loop.
void TSerialComPort::Lose(const char* what, const QString& systemText) {
  // Only the first report of a failure counts; later ones, such as repeats from a pseudo-terminal,
  // are ignored.
  if (Lost) return;
  Lost = true;
  const QString reason = QStringLiteral("%1: %2").arg(Settings.Port, QLatin1String(what));
  LastError = QStringLiteral("%1: %2").arg(Settings.Port, systemText);
  // Queued on Serial, so the close runs outside QSerialPort's own notifier and is dropped if
  // Serial is destroyed first.
  QMetaObject::invokeMethod(
      &Serial,
      [this, reason] {
        if (!Lost) return;  // reopened meanwhile
        // What was received before the failure stays readable.
        Leftover += Serial.readAll();
        Serial.close();
        // The read callback runs before the loss callback, so a handler can still take the last
        // bytes while it knows the line as connected.
        if (!Leftover.isEmpty() && OnRxChar) OnRxChar();
        if (OnPortLost) OnPortLost(reason);
      },
      Qt::QueuedConnection);
}
