#pragma once

// The panel's side (the real serial port, the link and the sender) against
// the controller simulator on its pseudo-terminal, on one manual clock: the
// simulator moves, the status poll asks and the link reopens a lost port
// only when Advance lets time pass, and every turn waits until the wire is
// quiet, so a walk repeats step by step.

#include <QByteArray>
#include <QTemporaryDir>
#include <functional>
#include <memory>

#include "cnc.h"
#include "gcodesender.h"
#include "serialcomport.h"
#include "simpty.h"

// The real port with the bytes it writes and reads counted.
class TWatchedPort : public TSerialComPort {
 public:
  using TSerialComPort::TSerialComPort;
  qint64 Write(const QByteArray& data) override;
  QByteArray ReadAll() override;

  qint64 Written = 0;
  qint64 Read = 0;
  // The bytes the device took, after each write.
  std::function<void(const QByteArray& data)> OnWrite;
};

class TExploreRig {
 public:
  static constexpr double PollMs = 200;  // the sender's status timer
  static constexpr double SliceMs = 20;  // time moves in slices of at most this

  TExploreRig();
  ~TExploreRig();
  TExploreRig(const TExploreRig&) = delete;
  TExploreRig& operator=(const TExploreRig&) = delete;

  // Starts the simulator and opens the link (nothing read yet: the caller
  // wires the sender, then pumps); false with a reason.
  bool Start(QString* error);
  // Lets ms of time pass in slices, polling and reopening as the timers would.
  void Advance(double ms);
  // Turns the event loop until every byte written has reached the other side.
  void Pump();
  double Now() const { return NowMs; }
  // The port's count of bytes written (TWatchedPort::Written) up to which the
  // board has received them; -1 when no board listens.
  qint64 WrittenAndFed() const;

  TGrblSim& Model() { return Sim->Model(); }
  bool BoardPresent() const { return Sim && !Sim->Dropped(); }
  // Pulls the cable: the pseudo-terminal closes.
  void DropPort();
  // A new board on the same port (a power cycle): the link finds it at its
  // next reopen.
  void PlugBack();
  QString Folder() const { return Dir.path(); }

  TWatchedPort* Port() { return SerialPort.get(); }
  TCNC* Link() { return CNC.get(); }
  TGCodeSender Sender;

  // A new simulator is in place (also the first): its hooks are set here.
  std::function<void(TGrblSim& model)> OnNewBoard;
  // The simulator's output, as it leaves (before the wire).
  std::function<void(const QByteArray& bytes)> OnControllerOutput;
  // After every slice of time.
  std::function<void()> OnSlice;
  // The simulator dropped the "ok" of its line number (the lost-ok fault).
  std::function<void(qint64 line)> OnOkLost;
  // The simulator is about to send a stray line after the answer to its
  // line number (the stray-line fault).
  std::function<void(qint64 line, const QString& text)> OnStray;
  // The wire did not come to rest (a fault of the rig or a hang).
  QString WireFault;

 private:
  bool StartBoard(QString* error);
  bool Quiet() const;
  void CatchLinkTimers();
  void Reopen();

  QTemporaryDir Dir;
  TSimOptions Options;
  std::unique_ptr<TSimPty> Sim;
  std::unique_ptr<TWatchedPort> SerialPort;
  std::unique_ptr<TCNC> CNC;
  double NowMs = 0;
  double NextPollAt = PollMs;
  double ReopenAt = -1;  // when the link's reopen timer is due; -1: not running
  bool Booting = false;  // a client opened the board; its greeting has not come
  // Byte counts of the present connection.
  qint64 WrittenBase = 0;
  qint64 FedBase = 0;
  qint64 OutputSent = 0;  // bytes the board sent to a connected client
};
