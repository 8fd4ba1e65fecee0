#pragma once

#include <QDateTime>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

#include "cnctool.h"
#include "commlog.h"
#include "fileerror.h"
#include "gcodeline.h"
#include "linefault.h"
#include "notifyinglist.h"
#include "runfromline.h"
#include "textutil.h"

class TCNC;
class TMLT;
struct TProgramLoad;

// The member's name is the status text the main screen shows.
enum TGCodeSenderStatus : quint8 {
  gcsIdle = 0,
  gcsRun = 1,
  gcsHold = 2,
  gcsToolChange = 3,  // declared, never entered: a tool change keeps gcsRun
  gcsStop = 4,
  gcsFinish = 5,
  gcsHome = 6,
  gcsAlarm = 7,
  gcsReset = 8,
};

// Progress of a tool change within a run.
enum TToolChangeState : quint8 {
  tcsNone = 0,
  tcsWaiting = 1,    // a tool line was reached; waiting until nothing is pending
  tcsPrompting = 2,  // OnToolChangeRequest is being raised
  tcsConfirmed = 3,  // the next turn reports completion and sends the tool line
  tcsAbandoned = 4,  // refused; lasts until the next run
};

// Runs G-code programs on the controller through the link: holds the program
// and the tool table, streams the cleaned lines as fast as the link's
// 126-character budget allows, follows the answers, keeps the run status,
// the operator messages and the communication log, and carries every machine
// command and the tool-change sequence.
//
// Everything runs on the user-interface thread. Handlers of the events raised
// here may open modal dialogs (nested event loops); the sending pass never
// runs nested: a pass asked for while one is running is folded into it.
class TGCodeSender {
 public:
  TGCodeSender();
  ~TGCodeSender();
  TGCodeSender(const TGCodeSender&) = delete;
  TGCodeSender& operator=(const TGCodeSender&) = delete;

  // ---- Run state
  TGCodeSenderStatus Status = gcsIdle;  // change only through SetStatus
  bool SingleStep = false;              // one-line play
  TToolChangeState ToolChangeState = tcsNone;

  // ---- Program
  std::vector<TGCodeLine> Lines;
  QString FileName;
  qsizetype CurrentLine = 0;  // index of the next line to send

  // ---- Tools
  TCNCToolList Tools;
  TCNCToolPtr NoTool;         // the empty tool, never in Tools
  TCNCToolPtr CurrentTool;    // the tool whose offsets are in force; NoTool when none
  TCNCToolPtr ReferenceTool;  // the "TBS" tool of Tools, or a separate empty "TBS" tool
  QString ToolPictureFolder;  // program folder + [Main] ToolPictureFolder; set by start-up

  // ---- Link, catalogs, texts
  TCNC* CNC = nullptr;                  // not owned; set by start-up
  std::unique_ptr<TMLT> ErrorCatalog;   // "grbl_error.txt", made by start-up
  std::unique_ptr<TMLT> AlarmCatalog;   // "grbl_alarm.txt"
  std::unique_ptr<TMLT> OptionCatalog;  // "grbl_opt.txt", read by the information screen
  TNotifyingStringList Messages;        // operator messages, newest 10,000, newest last
  TCommLog Log;                         // communication log, newest 10,000 entries
  bool ShowState = false;               // status requests and reports go to Log too

  QTimer StatusTimer;   // 200 ms, made disabled; tick = PollStatus
  QDateTime StartTime;  // null before the first run
  QDateTime EndTime;
  // Monotonic milliseconds, for the waits on the controller's reports after
  // a resume; tests may put a manual clock here.
  std::function<qint64()> Clock;

  // ---- Events
  std::function<void(const QString& report)> OnStatusUpdate;
  std::function<bool(const QString& toolLine)> OnToolChangeRequest;  // true = changed
  std::function<void()> OnHomed;
  std::function<void()> OnSenderStatusChange;
  // An answer was stored on the program line at index (its Response), so a
  // screen that shows the line can redraw just that line.
  std::function<void(qsizetype index)> OnLineAnswered;
  // ControllerSilent() changed.
  std::function<void()> OnAnsweringChange;

  // ---- Program model
  // Replaces the program with the file's lines and answers true. A missing
  // file changes nothing and answers false; so does a load while a program
  // is being streamed (with a message). Throws TFileError when the file
  // exists but cannot be read or is no regular file; the program in memory
  // is then unchanged. Lines the controller cannot take as written (a byte
  // it would act on by itself, more than its line buffer holds) are named
  // in a message; a run stops before sending one.
  bool LoadProgram(const QString& fileName);
  // Writes every line's Text with CR LF through TSafeFile. Throws
  // TFileError; the file and the program are then unchanged.
  void SaveProgram(const QString& fileName) const;
  void RenumberLines();
  // Index of the first line whose NumberText() equals tag, or -1.
  qsizetype FindLine(const QString& tag) const;
  static QString StripGCodeLine(const TGCodeLine& line);
  qsizetype LineCount() const { return qsizetype(Lines.size()); }

  // ---- Loading in steps
  // Loads as LoadProgram does, but reads on the user-interface thread in
  // steps of about LoadStepMs, so that the screens, the status poll and the
  // controller's answers go on while a long program loads. The first step
  // runs at once and reads at least LoadAtOnceBytes (both passes over the
  // file count): a program of half that size is loaded before this returns.
  // The program in force stays until the new one is read whole; then it is
  // replaced at once and OnLoadEnd tells the outcome (the program replaced
  // is freed in later steps). Answers false where LoadProgram does (nothing
  // is started then) and throws where it throws before reading. A load
  // under way gives way to a new one.
  bool BeginLoadProgram(const QString& fileName);
  // Ends a load under way without OnLoadEnd; the program stays as it was.
  void CancelLoadProgram();
  bool LoadingProgram() const;
  QString LoadingFileName() const;
  double LoadProgress() const;  // the part read, 0 to 1
  int LoadStepMs = 8;
  qint64 LoadAtOnceBytes = 1 << 20;
  std::function<void()> OnLoadProgress;
  // loaded: the program is replaced. Otherwise problem says why not when
  // the file could not be read; a run started meanwhile is told in Messages.
  std::function<void(bool loaded, const QString& problem)> OnLoadEnd;

  // ---- Streaming
  // Refused (with a message) unless the controller is Idle, no run is under
  // way, nothing is pending and no stop is being carried out.
  void RunProgram();
  void RunFromCurrentLine();
  // Starts the program at plan.Line after the plan's commands, each tagged
  // RestartTag; a tool line among them goes through the tool change. Refused
  // with a message, as RunProgram is, and when the plan's line is no line
  // of the program.
  bool RunFromLine(const TRunFromLinePlan& plan);
  static constexpr const char* RestartTag = "#restart";
  void SendNextLines();
  void SetStatus(TGCodeSenderStatus status);
  double Progress() const;
  qint64 ElapsedTime() const;  // milliseconds
  // The message the main screen shows: the newest of Messages, except that
  // the message that stopped a run (or told of an error or alarm) stays
  // while only the controller's own messages follow it, until the operator
  // starts something new.
  QString LastMessage() const;

  // ---- Handlers of the link's events
  void HandleOk(const QString& tag, const QString& line);
  void HandleError(const QString& tag, const QString& line);
  void HandleAlarm(const QString& tag, const QString& line);
  void HandleMessage(const QString& line);
  void HandleSent(const QString& text);
  // A greeting ("Grbl") means the controller was reset: no tool offset is in
  // force any more, and a run under way is stopped with a message naming the
  // lines sent after the last answered one (the reset dropped some of them,
  // others may have reached the controller after it and run); when there
  // are any, the machine is held and the controller reset once more.
  void HandleLine(const QString& line);
  void HandleStatusReport(const QString& report);
  void HandleStateChanged();
  // Wired to TCNC::OnConnectionLost: the reason goes to Messages and Log, a
  // run under way stops with a message naming the lines sent after the last
  // answered one, a tool change under way is abandoned.
  void HandleConnectionLost(const QString& reason);
  // Wired to TCNC::OnWriteFault: a run under way stops; a line written only
  // in part is dropped by holding the machine and resetting the controller.
  void HandleWriteFault(const QString& problem, bool lineCut);
  // Wired to TCNC::OnPortReopened and OnControllerBack: a run stopped by the
  // lost connection is not resumed; the operator is told to check the
  // machine position before the next run.
  void HandlePortReopened();
  void HandleControllerBack();
  // Sends the status request; watches that reports come (ControllerSilent).
  void PollStatus();
  // The poll has had no status report for SilenceMs while the port is open.
  bool ControllerSilent() const { return Silent; }
  // An answer was lost: the controller stood idle with answers still due
  // (LostAnswerMs plus the dwells of the pending commands). A run waits
  // for the operator in gcsHold: CycleStart sends on, StopAfterHold ends it.
  bool AnswerLost() const { return LostAnswer; }
  // A program run is under way (started and neither finished nor stopped;
  // also while holding).
  bool IsStreaming() const { return Streaming; }
  // Assigns the handlers above to the link's slots (all but OnStateShown and
  // OnLinkProblem, which belong to the main screen).
  void ConnectLink();
  // The machine is being stopped: held, then reset once the hold is
  // complete, and the pending commands dropped at the reset's greeting.
  bool StoppingMachine() const { return MachineStop != TMachineStop::None; }

  // ---- Queued commands
  void Home();
  void KillAlarm();
  void RequestBuildInfo();
  // Refused with a message when the text holds a line break or a character
  // that would not reach the controller as typed (outside Latin-1, or 0x80
  // and above and 0x18, which it takes as real-time commands).
  void SendUserCommand(const QString& text);
  // "$J=G91 G21 <axisWords> F<feed>" in mm and mm/min; true when handed to
  // the link (state Idle or Jog, a finite feed of 0 or more, budget room).
  bool Jog(const QString& axisWords, double feed);
  void CoolantOff();
  void FloodOn();
  // Sends nothing, with a message, when the controller's build options are
  // known and lack mist (M).
  void MistOn();
  void SetSpindleSpeed(int rpm);
  void SpindleCW();
  void SpindleCCW();
  void SpindleStop();

  // ---- Real-time commands
  void FeedHold();
  // Resumes: "~" goes out once the controller reports the hold complete
  // ("Hold:0"), since it ignores a resume while still decelerating; should
  // it still report the hold shortly after, "~" is sent once more, then the
  // hold is shown. Also carries a held program run on when no
  // acknowledgement is left to do it; never starts a program that was not
  // running: a finished run goes back to gcsFinish.
  void CycleStart();
  void ResumeAndStop();
  // At once, also while the machine moves (which loses its position).
  void SoftReset();
  // Stops a run on the machine: holds, and resets the controller only when
  // the hold is complete, which keeps the position; the pending commands
  // keep their entries until that reset's greeting.
  void StopAfterHold();
  void ToggleSpindleStop();
  void JogCancel();
  void SetRapidOverride(int percent);  // 100, 50 or 25
  void FeedOverrideStep(int code);     // 1 +1 %, 2 +10 %, 3 100 %, 4 -1 %, 5 -10 %
  void SpindleOverrideStep(int code);

  // ---- Tools
  // Reads the tool file and sets ReferenceTool. Throws TFileError when the
  // file cannot be read (the table stays as it was). Bad lines are named in
  // a message; the tools of the good lines are used, and the bad lines are
  // written back unchanged, in place, by SaveTools.
  void LoadTools(const QString& fileName);
  void SaveTools(const QString& fileName) const;
  TCNCToolPtr ToolByNumber(int number) const;
  // Makes the tool current once its G92 line is queued; answers whether the
  // tool's offsets are in force (also when it was current already). A line
  // the link refuses leaves the current tool, with a message saying why.
  bool ApplyToolOffset(const TCNCToolPtr& tool);
  void ApplyToolAt(qsizetype index);
  // The G92 line that ApplyToolOffset sends for tool, or an empty text when it
  // sends nothing (no tool, empty ID, or the tool already in force).
  QString ToolOffsetCommand(const TCNCTool* tool) const;
  TSkippedToolLines SkippedToolLines;  // bad lines of the tool file, kept for saving

  // Tag of the "G4 P0" that brings the machine to rest before a tool change.
  static constexpr const char* ToolSyncTag = "#toolsync";
  // A resume is checked this long (and two reports) after "~" was sent.
  static constexpr qint64 ResumeCheckMs = 600;
  // A resume waits this long for the hold it is to end.
  static constexpr qint64 ResumeWaitMs = 3000;
  // No status report this long while the poll asks: not answering.
  static constexpr qint64 SilenceMs = 2000;
  // Idle and still this long (plus pending dwells) with answers due: lost.
  static constexpr qint64 LostAnswerMs = 2000;

 private:
  enum class TToolStep { EndPass, NextTurn, SendLine };
  // Before a tool change the machine comes to rest: "G4 P0" (its "ok" comes
  // when the planner is empty), then a status report taken after it.
  enum class TToolSync { None, Dwell, Report, Settled };
  enum class TResume { None, Waiting, Sent };
  enum class TMachineStop { None, Holding, Resetting };
  // Adds the message why a run cannot start now and answers true; false
  // when it can.
  bool RefuseRun();
  TToolStep ToolStep(const QString& cleaned);
  TToolStep PromptWhenAtRest(const QString& cleaned);
  void FollowMachine();
  void FollowStop(const QString& state);
  void FollowResume(const QString& state);
  void RequestResume();
  void SendResume();
  void StopMachine();
  void ShowHold();
  bool HoldIsNews() const;
  // The run's state at its start, before the first line goes out.
  void BeginStreaming();
  void RunPassTurns();
  void StopRun(const QString& message);
  // Adds the message that stopped a run, or of an error or alarm, and keeps
  // it shown (LastMessage).
  void ShowRunEnd(const QString& message);
  // The operator starts something new: the message of the last run's end
  // gives way to newer ones.
  void OperatorStarts() { RunEndMessage.clear(); }
  // A queued command of the manual panels and buttons.
  void SendManualCommand(const QString& line, const QString& tag);
  void HandleFailure(const QString& tag, const QString& line, const TMLT* catalog, bool isError);
  // Tags of the program lines sent and not answered, oldest first.
  QStringList UnansweredLines() const;
  qsizetype PendingProgramLines() const;
  void RecordResponse(const QString& tag, const QString& line);
  void InterruptRun(const QString& what, const QString& also = QString());
  void ForgetMachineWaits();
  void WatchForSilence(bool asked);
  void ControllerAnswers();
  void ForgetSilence();
  // Silent or answering again; say: in the log and the operator messages.
  void SetSilent(bool silent, bool say);
  // A text for the operator, also kept in the log.
  void Tell(const QString& text);
  void WatchForLostAnswer();
  void ReportLostAnswer();
  void DropLostAnswers();
  qint64 PendingDwellMs() const;
  QString PortName() const;
  // Why the link refused to queue command, for the operator.
  QString RefusalReason(const QString& command) const;
  void SetReferenceTool();
  using TLineFault = ::TLineFault;
  static TLineFault FindLineFault(std::string_view text) { return ::FindLineFault(text); }
  // Refusals of a load: no file (false), a run under way (false, with a
  // message), no regular file (throws).
  bool MayLoad(const QString& fileName);
  // Puts the program read by load in force; answers the one it replaces.
  std::vector<TGCodeLine> TakeProgram(TProgramLoad& load);
  void LoadStep(qint64 atLeast);
  void EndLoad(bool loaded, const QString& problem);
  std::shared_ptr<TProgramLoad> Load;  // a load in steps, or its release

  bool Streaming = false;  // a program run is under way (set by the run operations)
  // The run was stopped by an error or alarm: answers still due for its
  // lines are recorded and logged, but raise no message of their own.
  bool RunFailed = false;
  TToolSync ToolSync = TToolSync::None;
  TMachineStop MachineStop = TMachineStop::None;
  // A resume asked for: waiting for the completed hold, or "~" sent. Hold
  // reports are expected then and raise no hold notice.
  TResume Resume = TResume::None;
  qint64 ResumeSince = 0;
  int ResumeReports = 0;  // reports taken since "~" was sent
  int ResumeTries = 0;
  TGCodeSenderStatus StatusBeforeHold = gcsIdle;
  // Commands a run from a chosen line sends before its first program line.
  QStringList Preamble;
  qsizetype PreambleNext = 0;  // the next of them to send
  bool InPass = false;         // a sending pass is running
  bool PassAgain = false;      // a pass was asked for while one was running
  // Answers still due for lines of the program loaded before the present one.
  qsizetype StaleProgramAnswers = 0;
  // Silence: the last status report, or the start of the asking when it
  // came later (-1: not asking); Silent once that is SilenceMs ago.
  qint64 QuietSince = -1;
  bool Silent = false;
  // Lost answers: since when the controller stands idle and still with
  // answers due (-1: it does not), and where.
  qint64 StillSince = -1;
  TAxisTriple StillAt;
  bool LostAnswer = false;
  size_t LostEntries = 0;  // pending entries taken as lost, oldest first
  // The run the lost connection stopped, named when the controller is back.
  QString RunLostAtLine;
  // The message of ShowRunEnd, and the number of messages added
  // (TotalAdded) up to which only the controller's messages followed it.
  QString RunEndMessage;
  QString LastAnsweredLine;  // tag of the program line answered last in this run
  qint64 RunEndShownUpTo = 0;
};
