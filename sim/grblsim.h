#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>

// Faults the firmware can be told to commit. Line numbers count the lines the
// firmware has taken from its receive buffer since the simulator was created,
// 1 for the first (see TGrblSim::LineCount); 0 switches a fault off.
struct TSimFaults {
  qint64 ErrorLine = 0;  // this line is answered "error:ErrorCode" and not executed
  int ErrorCode = 20;
  qint64 AlarmLine = 0;  // after this line has been answered, "ALARM:AlarmCode" is raised
  int AlarmCode = 1;
  qint64 DropLine = 0;    // after this line has been answered, the port is closed
  qint64 LoseOkLine = 0;  // this line runs, but its "ok" is lost on the way back
  // After the answer to this line, StrayText goes out as a line of its own
  // (a noisy line: "tok", "[MSG:look]", or a doubled "ok").
  qint64 StrayLine = 0;
  QByteArray StrayText = "ok";
  // The next status report gives this many receive bytes fewer free than
  // the buffer has (a count gone wrong), then the fault is off again.
  int ReceiveMiscount = 0;
  double SlowAnswerMs = 0;  // every line keeps the firmware busy this much longer (real time)
};

// Build options of the simulated firmware; the defaults are the stock 1.1h
// build ("[OPT:V,15,128]"). The departures are for tests about other boards.
struct TSimBuild {
  QByteArray Version = "1.1h.20190830";
  bool Mist = false;       // a build with mist: M7 and the mist toggle (option letter M)
  bool AcceptM6 = false;   // a fork that takes M6 and ignores it; stock answers error:20
  int PlannerBlocks = 15;  // usable planner blocks: the look-ahead
};

// A GRBL 1.1 controller without its serial line: bytes go in with Feed(), the
// firmware's output leaves through OnOutput. The machine moves in simulated
// time (real time times TimeFactor()), driven by a timer on the Qt event loop,
// or only by Advance() after UseManualClock(). Single-threaded.
//
// As in the firmware, real-time bytes only raise flags, which a pass of its
// main loop acts on: the bytes of one Feed() call fall into one pass, and
// every step of time (timer, Advance()) makes one. 0x18 acts at once.
class TGrblSim {
 public:
  explicit TGrblSim(const TSimBuild& build = {});
  ~TGrblSim();
  TGrblSim(const TGrblSim&) = delete;
  TGrblSim& operator=(const TGrblSim&) = delete;

  // Output for the serial line, in batches (one call per burst of answers).
  std::function<void(const QByteArray& bytes)> OnOutput;
  // The drop-port fault fired; the host closes the line.
  std::function<void()> OnDropPort;
  // Loud events (receive-buffer overflow, faults); prints to stderr when empty.
  std::function<void(const QString& text)> OnLog;
  // Every line as the firmware takes it from its receive buffer, before it
  // runs, terminator removed (for long runs, where LinesReceived is off).
  std::function<void(const char* line, qsizetype size)> OnLineTaken;

  // --- the serial line
  void Feed(const char* data, qsizetype size);
  void Feed(const QByteArray& bytes) { Feed(bytes.constData(), bytes.size()); }
  // Hard reset as a board does when the port opens (DTR): the position is
  // lost, the greeting follows, and with homing enabled the state is Alarm.
  void PowerUp();

  // --- time
  void SetTimeFactor(double factor);  // > 1 runs motion, dwell and homing faster
  double TimeFactor() const;
  void SetLineWorkMs(double ms);  // real time the firmware needs for every line
  double LineWorkMs() const;
  void UseManualClock();            // tests: time moves only with Advance()
  void Advance(double realMs);      // manual clock: let this much real time pass
  double SimulatedSeconds() const;  // simulated time since the simulator was made

  // --- the outside world
  // Triggered inputs, any of "XYZPDHRS" (limits, probe, door, hold, reset,
  // cycle start). A newly triggered input acts like its pin: a limit with
  // hard limits on raises ALARM:1, the door opens, H holds, R resets, S starts.
  void SetPins(const QString& letters);
  QString Pins() const;
  TSimFaults& Faults();

  // --- settings and identity
  // Stores a setting as "$N=V" would, without an answer; false when the
  // firmware would refuse it.
  bool SetSetting(int number, double value);
  double Setting(int number) const;
  void SetBuildInfo(const QByteArray& name);

  // --- counters
  qint64 OverflowCount() const;  // bytes dropped because the receive buffer was full
  int BytesInFlight() const;     // line bytes received and not yet answered
  int MaxBytesInFlight() const;  // the most ever in flight (see simreceiver.h)
  void ResetMaxBytesInFlight();
  const QStringList& LinesReceived() const;  // every line as received, terminator removed
  void ClearLinesReceived();
  void SetRecordLines(bool on);  // off: LinesReceived() stays empty (long runs)
  qint64 LineCount() const;      // lines taken from the receive buffer, never cleared
  qint64 AnswersSent() const;    // "ok" and "error:N" answers
  qint64 BytesFed() const;       // bytes in from the serial line, real-time bytes included

  // --- inspection
  QString StateText() const;  // the state word of the status report, e.g. "Hold:0"
  std::array<double, 3> MachinePos() const;
  std::array<double, 3> WorkPos() const;
  // The work offset in force (G54..G59 + G92 + tool length), as WCO reports it.
  std::array<double, 3> WorkOffset() const;
  int PlannerBlocks() const;     // blocks in the planner, the running one included
  qint64 BlocksPlanned() const;  // blocks the planner has taken since the simulator was made
  int RxBytesUsed() const;       // bytes in the 128-byte receive buffer
  int FeedOverride() const;
  int RapidOverride() const;
  int SpindleOverride() const;
  bool Flood() const;  // coolant as the last M7, M8 or M9 left it
  bool Mist() const;

  class TImpl;

 private:
  std::unique_ptr<TImpl> d;
};
