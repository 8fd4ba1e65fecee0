#pragma once

// The invariants of the exploration walk, checked from the simulator's own
// state and from the wire (the bytes the port wrote, the lines the
// controller took, what it answered), never from values the sender worked
// out. Facts only the sender knows ("nothing pending") come through the
// panel mirror. Each invariant has a name and one place below.

#include <QString>
#include <QStringList>
#include <array>
#include <deque>
#include <map>
#include <optional>
#include <set>

class TExploreRig;
class TPanelMirror;
struct TWalkProgram;

struct TWalkFailure {
  QString Invariant;
  QString Aspect;  // which way it failed, e.g. "lost-link"
  QString Detail;
  QString Name() const { return Invariant + u'/' + Aspect; }
};

// The invariants' names.
namespace WalkInvariant {
inline constexpr const char* LineOrder = "line-once-in-order";
inline constexpr const char* ToolOffset = "tool-offset";
inline constexpr const char* Rest = "rest-after-stop";
inline constexpr const char* NotStuck = "not-stuck";
inline constexpr const char* Status = "status-agrees";
inline constexpr const char* NoRealtime = "no-realtime-in-lines";
inline constexpr const char* NoRefusal = "no-refused-line";
}  // namespace WalkInvariant

class TWalkChecks {
 public:
  // A completed hold with no notice open for longer than this (the
  // sender's wait for a resume, and two polls) leaves the operator no way on.
  static constexpr double HeldAloneMs = 3600;
  // The machine must stand this long after a stop, an error or a reset.
  static constexpr double RestGraceMs = 2500;
  // "Within one poll": a status poll and the time its answer needs.
  static constexpr double OnePollMs = 300;
  static constexpr double OffsetTolerance = 0.0005;  // the firmware's three decimals
  // A count found to disagree while a run is on the controller: the panel
  // holds the machine and resets the controller within this.
  static constexpr double MiscountResetMs = 3000;

  TWalkChecks(TExploreRig& rig, TPanelMirror& panel);

  // ---- What happens, from the walker, the rig and the mirror
  void NewBoard();
  void PortLost();
  void ProgramLoaded(const TWalkProgram* program);
  // An operator's run (Run, Run from, Play). line: the line played, or -1.
  void RunAsked(bool checkStuck, qsizetype playedLine);
  void RunAskDone(const QString& step);
  void OperatorMayMove();
  // The operator stopped the run (resets and alarms are seen on the wire).
  void StopOrReset(const QString& cause);
  // The operator's Soft Reset: a reset in motion is the operator's choice.
  void OperatorReset() { MiscountReset.Owed = false; }
  void ToolAsked(const QString& toolId);
  void ToolPrompt(const QString& line);
  void Written(const QByteArray& data);
  void ControllerOutput(const QByteArray& bytes);
  void Taken(const QString& line);
  // The controller dropped the "ok" of the line it counts as number.
  void OkLost(qint64 number);
  // After its answer to the line it counts as number the controller sends
  // the stray line text.
  void Stray(qint64 number, const QString& text);
  // The link found the controller holding more than the panel counts as
  // sent (a stray "ok", a report with a wrong count).
  void CountMismatchFound();
  void Slice();
  void AfterStep();

  std::optional<TWalkFailure> Failure;
  // Invariants ("status-agrees") or ways of failing them
  // ("status-agrees/lost-link") that are noted and passed over (long
  // explorations).
  std::set<QString> Ignored;
  QStringList IgnoredSeen;

 private:
  struct TWrite {
    QString Text;
    int Run = 0;
    bool Played = false;  // written for a one-line play
    const TWalkProgram* Program = nullptr;
    qsizetype Line = -1;  // program line whose controller text this is
    QString Tool;         // a tool's G92 line: the tool
    bool Typed = false;
    QString ShownState;  // the state the panel showed when it wrote the line
    qint64 End = 0;      // the port's count of bytes written, after this line
  };
  struct TTaken {
    TWrite Write;
    qint64 Number = 0;  // the simulator's count of the line
    bool ErrorInjected = false;
  };

  void Fail(const char* invariant, const char* aspect, const QString& detail);
  bool Failed() const { return Failure.has_value(); }

  // line-once-in-order
  void CheckLineOrder(const TWrite& write);
  // tool-offset
  void OffsetLineTaken(const TWrite& write);
  void SettleOffsetLine();
  void ControllerWasReset();
  void CheckToolOffset();
  // rest-after-stop
  void ArmRest(const QString& cause);
  void CheckRest();
  void CheckMiscountReset();
  bool RunLinesOnController() const;
  bool Standing() const;
  // not-stuck
  bool ReadyForRun() const;
  void FollowReadiness();
  void CheckHeldAlone();
  // status-agrees
  void CheckStatus();
  void FollowState();
  // no-refused-line
  void Answered(bool error, int code);
  void ReportedState(const QString& state);

  QString SimState() const;
  static QString Triple(const std::array<double, 3>& v);

  TExploreRig& Rig;
  TPanelMirror& Panel;
  const TWalkProgram* Loaded = nullptr;
  int RunId = 0;
  bool RunIsPlay = false;

  std::deque<TWrite> Unread;      // lines written, not yet taken by the controller
  std::deque<TTaken> Unanswered;  // lines taken, answer not yet seen
  QByteArray OutputCarry;
  std::map<int, std::pair<const TWalkProgram*, qsizetype>> LastLineOfRun;
  std::set<std::pair<int, qsizetype>> Prompted;
  // A stray "ok" due after the answer to line After: no line's answer.
  struct {
    bool Due = false;
    qint64 After = 0;
    bool LineAnswered = false;
  } StrayOk;

  // Tool offsets by hand.
  std::array<double, 3> ExpectedOffset{};
  QString ToolOnController;  // empty: none since the last reset
  QString AskedTool;
  QStringList OffsetHistory;
  struct {
    bool Active = false;
    QString Tool;
    qint64 AnswersAtTake = 0;
    std::array<double, 3> Before{};
  } OffsetLine;

  struct {
    bool Armed = false;
    QString Cause;
    double Since = 0;
    bool Proven = false;
    std::array<double, 3> At{};
  } Rest;

  // A count mismatch found while a run's lines are on the controller owes
  // a hold and a reset.
  struct {
    bool Owed = false;
    double Since = 0;
  } MiscountReset;

  double ReadySince = -1;
  double HeldAloneSince = -1;  // in a completed hold with no notice open, since
  struct {
    bool Active = false;
    bool Ready = false;
    double ReadyFor = 0;
    bool Accepted = false;
    bool SendsNothing = false;
  } Ask;

  double LastReportAt = -1;
  QString LastReported;
  double ReadyLinkSince = -1;  // the link answers (connected, greeted)
  QString StableState;         // the controller's state, and since when
  double StateSince = 0;
  double AnsweringSince = 0;  // since the controller answers polls (it does not while homing)
};
