#pragma once

#include <QSerialPort>
#include <QString>

#include "comport.h"

class TIniFile;

// The serial settings of section [ComPort] of the configuration file, with the
// fallbacks of the port: an unknown value falls back to its default.
struct TComPortSettings {
  enum class TFlow { None, Hardware, Software, Custom };

  QString Port = QStringLiteral("COM4");
  qint32 BaudRate = 115200;
  QSerialPort::DataBits DataBits = QSerialPort::Data8;
  QSerialPort::Parity Parity = QSerialPort::NoParity;
  QSerialPort::StopBits StopBits = QSerialPort::OneStop;
  TFlow FlowControl = TFlow::None;

  static constexpr const char* Section = "ComPort";
  // Keys Port, BaudRate (with CustomBaudRate when "Custom"), StopBits,
  // DataBits, Parity, FlowControl.
  static TComPortSettings Read(const TIniFile& ini);
  // The flow control QSerialPort gets ("Custom" leaves the start-up one: none).
  QSerialPort::FlowControl QtFlowControl() const;
};

// The real port: QSerialPort opened with the settings, DTR asserted where the
// device supports it (a pseudo-terminal does not, and that is no error),
// NUL characters discarded, writes that return when the device has taken
// every byte. A port that fails while open (device gone) is closed and
// reported once through OnPortLost, from the event loop, in words ("device
// removed"; the system's text is in ErrorText); what it had received and
// nobody had read yet stays readable.
class TSerialComPort : public TComPort {
 public:
  explicit TSerialComPort(const TComPortSettings& settings = {});
  ~TSerialComPort() override;

  bool Open() override;
  void Close() override;
  bool Connected() const override;
  QString Name() const override { return Settings.Port; }
  qint64 Write(const QByteArray& data) override;
  QByteArray ReadAll() override;
  qint64 BytesWaiting() const override;
  QByteArray Peek() const override;

  QString ErrorText() const override { return LastError; }
  // Longest time Write waits for a device that takes no more bytes.
  int WriteTimeoutMs = 2000;

  TComPortSettings Settings;

 private:
  // what: the failure in the operator's words; systemText: the system's.
  void Lose(const char* what, const QString& systemText);

  QSerialPort Serial;
  bool Lost = false;
  QByteArray Leftover;  // received before a failure, not read yet
  QString LastError;
};
