#pragma once

#include <QDateTime>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "cnctool.h"
#include "commlog.h"
#include "controllerwatch.h"
#include "fileerror.h"
#include "gcodeline.h"
#include "linefault.h"
#include "machinestop.h"
#include "notifyinglist.h"
#include "parserpoints.h"
#include "refusedplaycheck.h"
#include "runfromline.h"
#include "runrecord.h"
#include "runtiming.h"
#include "senderrun.h"
#include "senderstatus.h"
#include "textutil.h"
#include "toolchangesequence.h"
#include "tooloffsetcheck.h"

class TCNC;
class TMLT;
struct TProgramLoad;

// Runs G-code programs on the controller through the link: holds the program
// and the tool table, streams the cleaned lines as fast as the link's
// 126-character budget allows, follows the answers, keeps the run status,
// the operator messages and the communication log, and carries every machine
// command and the tool-change sequence.
//
// The run state is kept by a few small objects, each owning its own part:
// the run record (Run: start, end, the message that ended it), the stop and
// resume sequence (Stopper), the controller watch (Watch) and the tool-change
// sequence (ToolChange). Status is the one status the screens read; the
// queries below (ProgramOnMachine and the others) are derived from those
// objects and from the link's queue, so a screen never walks the queue.
//
// Everything runs on the user-interface thread. Handlers of the events raised
// here may open modal dialogs (nested event loops); the sending pass never
// runs nested: a pass asked for while one is running is folded into it, and
// one asked for while the link handles a read runs once every line of that
// read has been handled.
class TGCodeSender {
 public:
  TGCodeSender();
  ~TGCodeSender();
  TGCodeSender(const TGCodeSender&) = delete;
  TGCodeSender& operator=(const TGCodeSender&) = delete;

  // ---- Run state
  TGCodeSenderStatus Status = gcsIdle;  // change only through SetStatus
  bool SingleStep = false;              // one-line play
  TToolChangeState ToolChangeState() const { return ToolChange.State(); }

  // ---- Program
  std::vector<TGCodeLine> Lines;
  QString FileName;
  qint64 ProgramFileSize = -1;  // of the file as loaded
  QByteArray ProgramChecksum;   // SHA-256 of the file as loaded, hexadecimal
  qsizetype CurrentLine = 0;    // index of the next line to send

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
  // Monotonic milliseconds; every time the sender keeps comes from here
  // (StartTime and EndTime too), so tests may put a manual clock here.
  std::function<qint64()> Clock;
  // The date and time now, from Clock.
  QDateTime Now() const;

  // ---- Events
  std::function<void(const QString& report)> OnStatusUpdate;
  // The estimate of the loaded program is ready (after a load, an edit or
  // a change of the controller's settings).
  std::function<void()> OnEstimateReady;
  std::function<bool(const QString& toolLine)> OnToolChangeRequest;  // true = changed
  std::function<void()> OnHomed;
  std::function<void()> OnSenderStatusChange;
  // An answer was stored on the program line at index (its Response), so a
  // screen that shows the line can redraw just that line.
  std::function<void(qsizetype index)> OnLineAnswered;
  // ControllerSilent() or WaitsForReset() changed, or the connection came
  // back.
  std::function<void()> OnAnsweringChange;
  // A controller answered on the port opened again after a loss.
  std::function<void()> OnControllerBack;
  // The connection to the controller was lost (after the sender has
  // stopped what ran); the reason in the link's words.
  std::function<void(const QString& reason)> OnConnectionLost;
  // A program run (not a one-line play) ended, or made a tool change and
  // goes on (Ending Running): what it did so far.
  std::function<void(const TRunRecord& record)> OnRunRecord;

  // ---- Program model
  // Replaces the program with the file's lines and answers true. A missing
  // file changes nothing and answers false; so does a load while a program
  // is on the machine (with a message). Throws TFileError when the file
  // exists but cannot be read or is no regular file; the program in memory
  // is then unchanged. Lines the controller cannot take as written (a byte
  // it would act on by itself, more than its line buffer holds, a word its
  // build lacks) are named in a message; a run stops before sending one.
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
  // Refused (with a message) unless the controller is Idle, no program is
  // on the machine, nothing is pending and no stop is being carried out.
  void RunProgram();
  // One-line play (SingleStep) or streaming from CurrentLine. Refused with
  // a message while a program is on the machine, and while the controller
  // is in Alarm or waits for a reset (it would refuse or ignore the line).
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
  // Milliseconds since the run began; a finished run's clock stops once
  // its machine is seen at rest.
  qint64 ElapsedTime() const;
  // Every line of a finished run was handed over, and the machine has not
  // yet been seen at rest after the last answer.
  bool MachineFinishing() const;
  // Lines the controller has come through, counted as CurrentLine counts
  // the lines handed over: those sent less those of the run still waiting
  // for their answer.
  qsizetype LinesExecuted() const;
  // Seconds the present run still takes; negative when unknown or no run.
  double SecondsLeft() const;
  // The estimate of the loaded program is worked out again: the lines were
  // edited (the G-code view calls this after every change).
  void ProgramEdited();
  // The message the main screen shows: the newest of Messages, except that
  // the message that ended a run (or told of an error or alarm) stays,
  // whatever the controller says next, until the operator starts something
  // new.
  QString LastMessage() const;

  // ---- What the screens ask
  // A program is on the machine: a run is streaming or held, or lines of a
  // run (or the commands of its tool change) still wait for their answers.
  bool ProgramOnMachine() const;
  // Index of the oldest program line of the loaded program that was sent
  // and not answered yet; -1 when there is none.
  qsizetype OldestUnansweredLine() const;
  // A command with exactly this tag waits for its answer.
  bool CommandPending(const QString& tag) const;
  // A program run is under way (started and neither finished nor stopped;
  // also while holding).
  bool IsStreaming() const { return Run.Streaming(); }
  // The machine is being stopped: held, then reset once the hold is
  // complete, and the pending commands dropped at the reset's greeting.
  bool StoppingMachine() const { return Stopper.Stopping(); }
  // The poll has had no status report for SilenceMs while the port is open
  // and the controller was not told to wait for a reset.
  bool ControllerSilent() const { return Watch.Silent(); }
  // A critical alarm (limit): the controller answers nothing until it is
  // reset, by design. The text: the alarm's own words.
  bool WaitsForReset() const { return Watch.WaitsForReset(); }
  QString ResetReason() const { return Watch.ResetReason(); }
  // An answer was lost: the controller stood idle with answers still due.
  // A run waits for the operator in gcsHold: CycleStart sends on,
  // StopAfterHold ends it.
  bool AnswerLost() const { return Watch.AnswerLost(); }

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
  // Every line of one read was handled: a pass asked for meanwhile runs.
  void HandleInputHandled();
  // Wired to TCNC::OnConnectionLost: the reason goes to Messages and Log, a
  // run under way stops with a message naming the lines sent after the last
  // answered one, a tool change under way is abandoned.
  void HandleConnectionLost(const QString& reason);
  // Wired to TCNC::OnWriteFault: a run under way stops; a line written only
  // in part is dropped by holding the machine and resetting the controller.
  void HandleWriteFault(const QString& problem, bool lineCut);
  // The controller's receive buffer holds more than the panel counts as
  // sent: the run stops, the machine is held and the controller reset, so
  // that no line overfills the buffer or is blamed for another's error.
  void HandleCountMismatch(const QString& problem);
  // Wired to TCNC::OnPortReopened and OnControllerBack: a run stopped by the
  // lost connection is not resumed; the operator is told to check the
  // machine position before the next run.
  void HandlePortReopened();
  void HandleControllerBack();
  // Sends the status request; watches that reports come (ControllerSilent).
  void PollStatus();
  // Assigns the handlers above to the link's slots (all but OnStateShown and
  // OnLinkProblem, which belong to the main screen).
  void ConnectLink();

  // ---- Queued commands
  void Home();
  void KillAlarm();
  void RequestBuildInfo();
  // Refused with a message when the text holds a line break or a character
  // that would not reach the controller as typed (outside Latin-1, or 0x80
  // and above and 0x18, which it takes as real-time commands).
  void SendUserCommand(const QString& text);
  // "$J=G91 G21 <axisWords> F<feed>" in mm and mm/min; true when handed to
  // the link (state Idle or Jog, no program on the machine, a finite feed of
  // 0 or more, budget room).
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
  // Holds; while the controller homes, which it cannot hold, resets it.
  void FeedHold();
  // Resumes: "~" goes out in a completed hold ("Hold:0") or behind a closed
  // door ("Door:0"), which the controller takes; while it still decelerates
  // or restores, it waits for that state; with the door open it tells the
  // operator to close it. Should the hold still be reported a while after,
  // "~" is sent once more, then the hold is shown. Also carries a held
  // program run on when no acknowledgement is left to do it; never starts a
  // program that was not running: a finished run goes back to gcsFinish.
  void CycleStart();
  void ResumeAndStop();
  // At once, also while the machine moves (which loses its position).
  void SoftReset();
  // Stops a run on the machine: holds, and resets the controller only when
  // a report made after the hold shows it complete, which keeps the
  // position; the pending commands keep their entries until that reset's
  // greeting.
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
  // Applies a tool's offsets with a G92 line, which goes out only with the
  // machine at rest: motion finished ("G4 P0" answered) and a status report
  // taken after that showing Idle. Answers true when the G92 line was
  // queued now or the tool is in force already; false when the line waits
  // for rest (it goes out then, and the tool becomes current) or was
  // refused, with a message saying why (the machine moves or is held, a
  // program runs, the link refused the line).
  bool ApplyToolOffset(const TCNCToolPtr& tool);
  void ApplyToolAt(qsizetype index);
  // The G92 line that ApplyToolOffset sends for tool at the present
  // position, or an empty text when it sends nothing (no tool, empty ID, or
  // the tool already in force).
  QString ToolOffsetCommand(const TCNCTool* tool) const;
  TSkippedToolLines SkippedToolLines;  // bad lines of the tool file, kept for saving

  static constexpr const char* HomeTag = "#home";
  static constexpr const char* JogTag = "#jog";
  // Tag of the "G4 P0" that brings the machine to rest before a tool change.
  static constexpr const char* ToolSyncTag = "#toolsync";
  // No status report this long while the poll asks: not answering.
  static constexpr qint64 SilenceMs = TControllerWatch::SilenceMs;
  // Idle and still this long (plus pending dwells) with answers due: lost.
  static constexpr qint64 LostAnswerMs = TControllerWatch::LostAnswerMs;

  // ---- The parts of the run state (read by tests and the screens' queries)
  TSenderRun Run;
  TMachineStop Stopper;
  TControllerWatch Watch;
  TToolChangeSequence ToolChange;
  TToolOffsetCheck OffsetCheck;
  TRefusedPlayCheck RefusedPlay;
  // The program's estimate and the timing of the run under way.
  TRunTiming Timing;
  // Where the controller's parser stands, from the lines it took.
  TParserPoints Parser;

 private:
  // Adds the message why a run cannot start now and answers true; false
  // when it can.
  bool RefuseRun();
  // While the controller waits for a reset, adds the message that what
  // was not done and answers true.
  bool RefuseWhileWaitingForReset(const QString& what);
  // The one start of every run: status, times, the run record.
  void BeginRun(TSenderRun::TKind kind);
  // The one end of a run by a stop: the status, the end time and the
  // message that says why, shown until the operator starts something.
  void StopRun(const QString& message, TGCodeSenderStatus status = gcsStop);
  // Every line has been handed over.
  void FinishRun();
  // The record of the run raised by OnRunRecord (senderrecord.cpp); each
  // does nothing while no run is being recorded.
  void OpenRecord();
  void CloseRecord(TRunRecord::TEnding ending, const QString& text,
                   const QDateTime& end = QDateTime());
  void NoteToolChange(const QString& toolLine);
  void FollowRecord();
  void FollowOverrides();
  std::optional<TRunRecord> Record;
  // A one-line play that sent nothing, or whose line was answered or
  // carried out (a tool line): back to what was before it.
  void EndSingleLine(TGCodeSenderStatus status);
  // Adds the message that stopped a run, or of an error or alarm, and keeps
  // it shown (LastMessage).
  void ShowRunEnd(const QString& message);
  // The operator starts something new: the message of the last run's end
  // gives way to newer ones.
  void OperatorStarts() { RunEndMessage.clear(); }
  void RunPass();
  enum class TToolStep { EndPass, NextTurn, SendLine };
  TToolStep ToolStep(const QString& cleaned);
  TToolStep PromptAtRest(const QString& cleaned);
  // The text the next turn of a pass sends (empty: the line is skipped), or
  // false when the run stops before that line.
  bool NextText(bool preamble, std::string& text);
  // Queues a command line; the parser's position follows what was written.
  bool Queue(const QString& line, const QString& tag, quint32 run = 0);
  // A queued command of the manual panels and buttons.
  void SendManualCommand(const QString& line, const QString& tag);
  void HandleFailure(const QString& tag, const QString& line, const TMLT* catalog, bool isError);
  // The entry being answered belongs to the loaded program's present run.
  bool AnswerOfThisRun() const;
  // Tags of the present run's program lines sent and not answered, oldest
  // first.
  QStringList UnansweredLines() const;
  bool RunLinesPending() const;
  void RecordResponse(const QString& tag, const QString& line);
  void InterruptRun(const QString& what, const QString& also = QString());
  void ForgetMachineWaits();
  void StopMachine();
  // The controller reports nothing after a stop's hold.
  void ResetUnreportedStop();
  void FollowMachine();
  void FollowFinish();
  // The estimate follows the controller's settings as the link reads them.
  void FollowPlannerSettings();
  void ShowHold();
  void RaiseHold();
  bool HoldIsNews() const;
  void ToolChangeSettled();
  // A tool's G92 line, and how far it moves the work position.
  struct TToolOffsetLine {
    QString Command;
    TAxisTriple Shift;
  };
  TToolOffsetLine ToolOffsetLine(const TCNCTool* tool) const;
  bool SendToolOffset(const TCNCToolPtr& tool);
  void ToolOffsetRefused(const QString& tag);
  // What the controller's work offset says of the newest tool line.
  void FollowToolOffset();
  void FollowRefusedPlay();
  // A cancel or a hold went out: a jog under way stops where the machine
  // is, and the controller's parser with it.
  void JogMayBeCut();
  // A jog line was taken, or its lost answer let go as taken.
  void JogTakenIn();
  // No jog can run any more.
  void JogsEnded();
  // The controller set its parser to where the machine stands (a jog cut
  // short, a reset): the first report at rest tells where.
  void ParserSetToMachine();
  void FollowParserAnchor();
  // A line the controller took, followed by its parser.
  void ParserTook(const QString& line);
  // Set when the controller's work offset is none the panel knows; tools
  // wait for a reset.
  bool ToolOffsetsUnknown = false;
  void HomingEnded();
  QString RefuseToolOffset(const TCNCTool& tool) const;
  // A text for the operator, also kept in the log.
  void Tell(const QString& text);
  void ReportLostAnswer();
  void DropLostAnswers();
  QString PortName() const;
  // Why the link refused to queue command, for the operator.
  QString RefusalReason(const QString& command) const;
  void SetReferenceTool();
  using TLineFault = ::TLineFault;
  static TLineFault FindLineFault(std::string_view text) { return ::FindLineFault(text); }
  TLineFault FindRunFault(std::string_view text) const;
  void ReportLinesWithoutFeature();
  QString LineFaultText(const TGCodeLine& line, const TLineFault& fault) const;
  // Refusals of a load: no file (false), a run under way (false, with a
  // message), no regular file (throws).
  bool MayLoad(const QString& fileName);
  // Puts the program read by load in force; answers the one it replaces.
  std::vector<TGCodeLine> TakeProgram(TProgramLoad& load);
  void LoadStep(qint64 atLeast);
  void EndLoad(bool loaded, const QString& problem);
  std::shared_ptr<TProgramLoad> Load;  // a load in steps, or its release

  // Commands a run from a chosen line sends before its first program line.
  QStringList Preamble;
  qsizetype PreambleNext = 0;   // the next of them to send
  bool InPass = false;          // a sending pass is running
  bool PassAgain = false;       // a pass was asked for while one was running
  bool PassDue = false;         // a pass was asked for while the link handled a read
  bool InInputHandled = false;  // the read is handled; its pass may run
  // Runs numbered from here on belong to the loaded program.
  quint32 FirstRunOfProgram = 1;
  // The status before a one-line play, which it returns to.
  TGCodeSenderStatus StatusBeforePlay = gcsIdle;
  TGCodeSenderStatus StatusBeforeHold = gcsIdle;
  // The run the lost connection stopped, named when the controller is back.
  QString RunLostAtLine;
  // The message of ShowRunEnd, shown until the operator starts something.
  QString RunEndMessage;
  // Options were known when the program's lines were last checked.
  bool FeaturesChecked = false;
  // A Continue found the door open: the next hold reported opens the hold
  // notice again.
  bool HoldNoticeOwed = false;
  // The controller was reset since the state word was last taken.
  bool StateReadBeforeReset = false;
  // A jog was sent and no report since has shown the machine idle with no
  // jog pending: a cancel may cut it short.
  bool JogMayRun = false;
  // While JogMayRun: the controller took a jog ("ok"), which a cancel or a
  // hold may cut short.
  bool JogTaken = false;
  // A cancel or a hold went out while the jogs written waited for their
  // answers: one taken after all may have been cut short.
  bool JogCutUnknown = false;
  // The controller set its parser to the machine's place: the first report
  // at rest made after that, with no move written since, shows where.
  bool ParserAnchorDue = false;
  TStatusRequests::TMark ParserAnchorMark;
  // The newest answer was a jog's.
  bool JogAnsweredLast = false;
  // The wall time at Clock() == 0.
  QDateTime ClockEpoch;
};

// The plan with the tool in force given as a tool of the table (null when
// none).
inline TRunFromLinePlan PlanRunFromLine(const std::vector<TGCodeLine>& lines, qsizetype line,
                                        double presentX, const TCNCTool* currentTool,
                                        const TGCodeInterpreter& fresh = {}) {
  return PlanRunFromLine(lines, line, presentX, currentTool ? currentTool->ID : QString(), fresh);
}
