#pragma once

// What the panel's screens do with the sender, in one place: the main
// screen's buttons and notices (hold, tool change, reset, the tool offered
// at load, the homing message), the G-code view's Play One and run from a
// line, the tool library's Select and the jog panel. The facts the walk's
// checks need from the sender are read here too, each through one function.

#include <QString>
#include <functional>
#include <vector>

#include "gcodesender.h"

class TCNC;

struct TWrittenLine {
  bool ProgramLine = false;  // a line of the program
  // The operator's own command: typed, or the line of the Kill Alarm or
  // Home button, whose refusal is the controller's answer to the operator.
  bool Typed = false;
  QString Tool;  // a tool's offset line: the tool
};

enum class TNoticeKind { Hold, ToolChange, Reset, ToolOffer, Homing };

// A modal notice: while it is open the operator can only answer it, and the
// walk goes on inside it (as the notice's own event loop would).
struct TNotice {
  TNoticeKind Kind;
  bool Open = false;
  bool Answered = false;
  bool Accepted = false;
};

QString NoticeName(TNoticeKind kind);

class TNoticeHost {
 public:
  virtual ~TNoticeHost() = default;
  // Runs the walk until the notice is answered (or the walk ends: Cancel).
  virtual void AwaitAnswer(TNotice& notice) = 0;
};

class TPanelMirror {
 public:
  TPanelMirror(TGCodeSender& sender, TNoticeHost& host);

  // Wires the link and the sender as the main screen does.
  void Connect();
  // The main screen is shown: the link, held since it was made, starts.
  void Show();

  // ---- The operator's touches; false when the screen refused the touch.
  bool Run();
  bool RunFromLine(qsizetype line);
  bool PlayOne(qsizetype line);
  void Hold();
  void SoftReset();
  void KillAlarm();
  void Home();
  // Holds a jog button for heldMs; advance lets time pass meanwhile.
  void Jog(const QString& axisWords, double heldMs, const std::function<void(double)>& advance);
  bool SelectTool(const QString& id);
  // Loads the file; a name like "shaft.T3.gcode" offers tool 3.
  bool Load(const QString& fileName);
  void Type(const QString& text);
  // Answers the notice on top; false when none is open.
  bool Answer(bool accept);
  // Every poll tick: the jog panel's second cancel after a release.
  void Tick();

  // ---- Facts from the sender, for the checks.
  // The sender waits for no answer and stops nothing.
  bool NothingPending() const;
  // A program is on the machine: running, holding, or lines unanswered.
  bool RunUnderWay() const;
  // The state word the corner of the read-out shows.
  QString ShownState() const;
  bool ShowsRun() const { return Sender.Status == gcsRun; }
  // What the line with this text, written just now, is to the sender.
  TWrittenLine FactsOfLineJustWritten(const QString& text) const;

  bool NoticeOpen() const { return !Stack.empty(); }
  const TNotice* TopNotice() const { return Stack.empty() ? nullptr : Stack.back(); }

  // ---- Events for the checks.
  std::function<void(const QString& toolLine)> OnToolPrompt;
  std::function<void()> OnProgramLoaded;
  std::function<void(TNoticeKind kind, bool accepted)> OnNoticeAnswered;

 private:
  bool OpenNotice(TNotice& notice);
  void SenderStatusChanged();
  bool ToolChangeRequest(const QString& line);
  void CloseSendingNotices();
  bool ProgramBusy() const;
  bool JogLinesUnanswered() const;

  TGCodeSender& Sender;
  TCNC* Link() const { return Sender.CNC; }
  TNoticeHost& Host;
  TNotice HoldNotice{TNoticeKind::Hold};
  TNotice ToolNotice{TNoticeKind::ToolChange};
  TNotice ResetNotice{TNoticeKind::Reset};
  TNotice OfferNotice{TNoticeKind::ToolOffer};
  TNotice HomingNotice{TNoticeKind::Homing};
  std::vector<TNotice*> Stack;  // open notices, the top last
  int CancelAgainTicks = -1;    // the jog panel's second cancel; -1: off
};
