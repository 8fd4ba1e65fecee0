#pragma once

// The controller simulator on a pseudo-terminal, usable inside a test process.
//
//   TSimOptions options;
//   options.TimeFactor = 20;          // motion 20 times faster than real
//   options.Baud = 115200;            // pace both directions like the wire (0: unpaced)
//   TSimPty sim(options);
//   QString error;
//   QVERIFY2(sim.Start(&error), qPrintable(error));
//   QSerialPort port(sim.SlavePath()); port.open(QIODevice::ReadWrite);
//   // ... the simulator greets "\r\nGrbl 1.1h ['$' for help]\r\n" as soon as the
//   // port is open and the event loop runs (QTRY_*, QSignalSpy::wait).
//   sim.Model().SetPins("D");         // door input triggered
//   sim.Model().Faults().ErrorLine = sim.Model().LineCount() + 3;  // third line from now
//   QCOMPARE(sim.Model().OverflowCount(), 0);
//   QVERIFY(sim.Model().MaxBytesInFlight() <= 128);
//
// Everything runs on the thread that created the object, on its Qt event loop;
// the client (QSerialPort) may live on the same loop. Each time a client opens
// the slave the firmware is reset as by DTR (position zero, Alarm when $22=1)
// and greets. Only one client at a time is meaningful. The drop fault closes
// the pseudo-terminal 100 ms after the answer to its line; the client then
// sees the device fail. Destroying the object closes the pseudo-terminal and
// removes the link. Machine state, settings and counters are in Model()
// (grblsim.h); set them before or after Start(), between event-loop turns.

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

#include "grblsim.h"

struct TSimOptions {
  double TimeFactor = 1;  // simulated time per real time for motion, dwell, homing
  int Baud = 0;           // bytes per second = Baud / 10 in each direction; 0 unpaced
  double LineWorkMs = 0;  // real time the firmware spends on every line
  QString LinkPath;       // when set, a symbolic link to the slave is made there
  // A board that resets when the port opens (DTR) greets then; one that does
  // not stays as it was, silent until asked.
  bool ResetOnOpen = true;
  TSimBuild Build;
};

class TSimPty {
 public:
  explicit TSimPty(const TSimOptions& options = {});
  ~TSimPty();
  TSimPty(const TSimPty&) = delete;
  TSimPty& operator=(const TSimPty&) = delete;

  // Opens the pseudo-terminal (raw mode) and the link; false with a reason.
  bool Start(QString* error = nullptr);
  QString SlavePath() const;  // e.g. /dev/pts/7; empty before Start()
  TGrblSim& Model();
  const TSimOptions& Options() const;

  bool ClientConnected() const;  // a client holds the slave open
  int ClientOpens() const;       // how many times a client has opened the slave
  // Closes the pseudo-terminal as an unplugged board would; the slave vanishes.
  void DropPort();
  bool Dropped() const;

  std::function<void()> OnClientOpened;
  std::function<void()> OnClientClosed;
  std::function<void()> OnPortDropped;

  class TImpl;

 private:
  std::unique_ptr<TImpl> d;
};
