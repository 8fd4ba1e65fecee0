#include "explorerig.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

qint64 TWatchedPort::Write(const QByteArray& data) {
  const qint64 taken = TSerialComPort::Write(data);
  if (taken <= 0) return taken;
  Written += taken;
  if (OnWrite) OnWrite(data.left(taken));
  return taken;
}

QByteArray TWatchedPort::ReadAll() {
  const QByteArray data = TSerialComPort::ReadAll();
  Read += data.size();
  return data;
}

TExploreRig::TExploreRig() {
  Options.LinkPath = Dir.filePath(QStringLiteral("controller.tty"));
  Sender.Clock = [this] { return qint64(NowMs); };
}

TExploreRig::~TExploreRig() {
  // The link lets go of the port before the port and the board go.
  Sender.CNC = nullptr;
  CNC.reset();
  SerialPort.reset();
  Sim.reset();
}

bool TExploreRig::StartBoard(QString* error) {
  Sim.reset();
  Sim = std::make_unique<TSimPty>(Options);
  TGrblSim& model = Sim->Model();
  model.UseManualClock();
  // The log names the line whose "ok" the lost-ok fault dropped and the
  // line a stray line follows.
  model.OnLog = [this](const QString& text) {
    static const QString okLost = QStringLiteral("fault: the ok of line ");
    static const QString strayAfter = QStringLiteral("\" after line ");
    if (OnOkLost && text.startsWith(okLost))
      OnOkLost(text.mid(okLost.size()).section(u' ', 0, 0).toLongLong());
    const qsizetype stray = text.lastIndexOf(strayAfter);
    if (OnStray && text.startsWith(QLatin1String("fault: \"")) && stray > 0)
      OnStray(text.mid(stray + strayAfter.size()).toLongLong(), text.mid(8, stray - 8));
  };
  model.SetSetting(21, 1);  // hard limits: a limit switch raises an alarm
  model.SetSetting(22, 1);  // homing: the board starts locked
  model.SetSetting(10, 3);  // reports carry the buffer field: the panel checks its count
  // The board's output is counted while a client listens; the greeting
  // that ends the boot is the first of it.
  auto sent = model.OnOutput;
  model.OnOutput = [this, sent](const QByteArray& bytes) {
    if (Sim && Sim->ClientConnected() && !Sim->Dropped()) {
      if (bytes.contains("Grbl ")) Booting = false;
      if (!Booting) OutputSent += bytes.size();
    }
    if (OnControllerOutput) OnControllerOutput(bytes);
    sent(bytes);
  };
  Sim->OnClientOpened = [this] {
    Booting = true;
    WrittenBase = SerialPort ? SerialPort->Written : 0;
    FedBase = Sim->Model().BytesFed();
    OutputSent = SerialPort ? SerialPort->Read + SerialPort->BytesWaiting() : 0;
  };
  if (OnNewBoard) OnNewBoard(model);
  return Sim->Start(error);
}

bool TExploreRig::Start(QString* error) {
  if (!StartBoard(error)) return false;
  TComPortSettings settings;
  settings.Port = Options.LinkPath;
  SerialPort = std::make_unique<TWatchedPort>(settings);
  CNC = std::make_unique<TCNC>(SerialPort.get());
  CNC->WaitForStart();  // as the panel's start-up: nothing is sent before it ends
  CNC->Clock = [this] { return qint64(NowMs); };  // how old a status request is
  Sender.CNC = CNC.get();
  if (!CNC->Connected()) {
    if (error) *error = QStringLiteral("the port %1 did not open").arg(settings.Port);
    return false;
  }
  return true;
}

qint64 TExploreRig::WrittenAndFed() const {
  if (!BoardPresent() || !Sim->ClientConnected() || !SerialPort) return -1;
  return WrittenBase + Sim->Model().BytesFed() - FedBase;
}

bool TExploreRig::Quiet() const {
  if (!Sim || !SerialPort || !CNC) return true;
  if (Booting && BoardPresent() && Sim->ClientConnected()) return false;
  if (BoardPresent() && Sim->ClientConnected() &&
      SerialPort->Written - WrittenBase != Sim->Model().BytesFed() - FedBase)
    return false;
  // Bytes read by the link, or waiting in the port behind an open notice.
  if (BoardPresent() && Sim->ClientConnected() &&
      OutputSent != SerialPort->Read + SerialPort->BytesWaiting())
    return false;
  // A pulled cable is noticed by the link.
  if (!BoardPresent() && CNC->Connected()) return false;
  return true;
}

// The link's timers run on the manual clock: the reopen timer is taken over
// here, and the greeting timer never fires because the board greets.
void TExploreRig::CatchLinkTimers() {
  if (CNC && CNC->ReopenTimer.isActive()) {
    CNC->ReopenTimer.stop();
    if (ReopenAt < 0) ReopenAt = NowMs + TCNC::ReopenIntervalMs;
  }
}

void TExploreRig::Pump() {
  QElapsedTimer waited;
  waited.start();
  int calm = 0;
  int spins = 0;
  while (calm < 2) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    CatchLinkTimers();
    if (Quiet()) {
      ++calm;
      continue;
    }
    calm = 0;
    if (++spins > 8) QThread::usleep(50);  // the pseudo-terminal hands bytes over later
    if (waited.elapsed() > 5000) {
      if (WireFault.isEmpty())
        WireFault = QStringLiteral("the wire did not come to rest within 5 s (written %1, fed %2)")
                        .arg(SerialPort->Written - WrittenBase)
                        .arg(BoardPresent() ? Sim->Model().BytesFed() - FedBase : -1);
      return;
    }
  }
}

void TExploreRig::Reopen() {
  if (ReopenAt < 0 || NowMs < ReopenAt) return;
  ReopenAt = -1;
  CNC->TryReopen();
  if (CNC->ConnectionLost) ReopenAt = NowMs + TCNC::ReopenIntervalMs;
  CNC->ReopenTimer.stop();
  Pump();
}

void TExploreRig::Advance(double ms) {
  double left = ms;
  while (left > 1e-9) {
    double slice = std::min({left, SliceMs, NextPollAt - NowMs});
    if (ReopenAt >= 0) slice = std::min(slice, ReopenAt - NowMs);
    slice = std::max(slice, 0.0);
    if (Sim) Sim->Model().Advance(slice);
    NowMs += slice;
    left -= slice;
    Pump();
    if (NowMs >= NextPollAt - 1e-9) {
      NextPollAt += PollMs;
      Sender.PollStatus();
      Pump();
    }
    Reopen();
    if (OnSlice) OnSlice();
  }
}

void TExploreRig::DropPort() {
  if (!BoardPresent()) return;
  Pump();
  Sim->DropPort();
  Booting = false;
  Pump();
}

void TExploreRig::PlugBack() {
  if (BoardPresent()) return;
  QString error;
  if (!StartBoard(&error) && WireFault.isEmpty())
    WireFault = QStringLiteral("the new board did not start: %1").arg(error);
  Pump();
}
