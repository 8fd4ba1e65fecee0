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
#include "notifyinglist.h"
#include "textutil.h"

class TCNC;
class TMLT;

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
  TNotifyingStringList Messages;        // operator messages, newest last, never cleared
  TCommLog Log;                         // communication log, newest 10,000 entries
  bool ShowState = false;               // status requests and reports go to Log too

  QTimer StatusTimer;   // 200 ms, made disabled; tick = PollStatus
  QDateTime StartTime;  // null before the first run
  QDateTime EndTime;

  // ---- Events
  std::function<void(const QString& report)> OnStatusUpdate;
  std::function<bool(const QString& toolLine)> OnToolChangeRequest;  // true = changed
  std::function<void()> OnHomed;
  std::function<void()> OnSenderStatusChange;
  // An answer was stored on the program line at index (its Response), so a
  // screen that shows the line can redraw just that line.
  std::function<void(qsizetype index)> OnLineAnswered;

  // ---- Program model
  // Replaces the program with the file's lines and answers true. A missing
  // file changes nothing and answers false; so does a load while a program
  // is being streamed (with a message). Throws TFileError when the file
  // exists but cannot be read; the program in memory is then unchanged.
  bool LoadProgram(const QString& fileName);
  // Writes every line's Text with CR LF, replacing the file atomically.
  // Throws TFileError; the file and the program are then unchanged.
  void SaveProgram(const QString& fileName) const;
  void RenumberLines();
  // Index of the first line whose NumberText() equals tag, or -1.
  qsizetype FindLine(const QString& tag) const;
  static QString StripGCodeLine(const TGCodeLine& line);
  qsizetype LineCount() const { return qsizetype(Lines.size()); }

  // ---- Streaming
  void RunProgram();
  void RunFromCurrentLine();
  void SendNextLines();
  void SetStatus(TGCodeSenderStatus status);
  double Progress() const;
  qint64 ElapsedTime() const;  // milliseconds
  QString LastMessage() const { return Messages.Last(); }

  // ---- Handlers of the link's events
  void HandleOk(const QString& tag, const QString& line);
  void HandleError(const QString& tag, const QString& line);
  void HandleAlarm(const QString& tag, const QString& line);
  void HandleMessage(const QString& line);
  void HandleSent(const QString& text);
  // A greeting ("Grbl") means the controller was reset: no tool offset is in
  // force any more, and a run under way is stopped (its buffered lines are
  // gone) with a message naming the first unanswered line.
  void HandleLine(const QString& line);
  void HandleStatusReport(const QString& report);
  void HandleStateChanged();
  // Wired to TCNC::OnConnectionLost: the reason goes to Messages and Log, a
  // run under way stops with a message naming the first unanswered line.
  void HandleConnectionLost(const QString& reason);
  void PollStatus();
  // A program run is under way (started and neither finished nor stopped;
  // also while holding).
  bool IsStreaming() const { return Streaming; }
  // Assigns the handlers above to the link's slots (all but OnStateShown and
  // OnLinkProblem, which belong to the main screen).
  void ConnectLink();

  // ---- Queued commands
  void Home();
  void KillAlarm();
  void RequestBuildInfo();
  void SendUserCommand(const QString& text);
  // "$J=G91 G21 <axisWords> F<feed>" in mm and mm/min; true when handed to
  // the link (state Idle or Jog, a finite feed of 0 or more, budget room).
  bool Jog(const QString& axisWords, double feed);
  void CoolantOff();
  void FloodOn();
  void MistOn();
  void SetSpindleSpeed(int rpm);
  void SpindleCW();
  void SpindleCCW();
  void SpindleStop();

  // ---- Real-time commands
  void FeedHold();
  // Also carries a held program run on when no acknowledgement is left to
  // do it; never starts a program that was not running.
  void CycleStart();
  void ResumeAndStop();
  void SoftReset();
  void ToggleSpindleStop();
  void JogCancel();
  void SetRapidOverride(int percent);  // 100, 50 or 25
  void FeedOverrideStep(int code);     // 1 +1 %, 2 +10 %, 3 100 %, 4 -1 %, 5 -10 %
  void SpindleOverrideStep(int code);

  // ---- Tools
  // Reads the tool file and sets ReferenceTool. Throws TFileError: a file
  // that cannot be read leaves the table as it was; a file with bad lines
  // gives the tools of its good lines. ReferenceTool is set all the same.
  void LoadTools(const QString& fileName);
  void SaveTools(const QString& fileName) const;
  TCNCToolPtr ToolByNumber(int number) const;
  void ApplyToolOffset(const TCNCToolPtr& tool);
  void ApplyToolAt(qsizetype index);
  // The G92 line that ApplyToolOffset sends for tool, or an empty text when it
  // sends nothing (no tool, empty ID, or the tool already in force).
  QString ToolOffsetCommand(const TCNCTool* tool) const;

 private:
  enum class TToolStep { EndPass, NextTurn, SendLine };
  TToolStep ToolStep(const QString& cleaned);
  void RunPassTurns();
  void StopRun(const QString& message);
  void HandleFailure(const QString& tag, const QString& line, const TMLT* catalog);
  QString FirstUnansweredLine() const;
  qsizetype PendingProgramLines() const;
  void RecordResponse(const QString& tag, const QString& line);
  void InterruptRun(const QString& what);
  void SetReferenceTool();

  bool Streaming = false;  // a program run is under way (set by the run operations)
  // The tool-change prompt held the controller ("!") and resumed it ("~").
  // Reports of that hold may still be waiting in the port when the prompt
  // closes; they are stale and must not raise the hold notice. Cleared by
  // the first report that shows the controller out of the hold.
  bool PromptHoldLingers = false;
  bool InPass = false;     // a sending pass is running
  bool PassAgain = false;  // a pass was asked for while one was running
  // Answers still due for lines of the program loaded before the present one.
  qsizetype StaleProgramAnswers = 0;
};
