#pragma once

#include <QDialog>
#include <QHash>

#include "repeattimer.h"

class QAbstractButton;
class QLabel;
class QPushButton;
class TGCodeSender;
class THoldTracker;
class TPictureButton;
struct TAxisTriple;

// The override panel: feed and spindle overrides in steps of 1 % and 10 %
// (repeating every 300 ms while held) or back to 100 %, and the rapid
// override at 25, 50 or 100 %. Every change goes out as a real-time byte;
// the headings show what the controller reports, written by the main
// screen's read-out whether the panel is open or not.
class TfrmOverride : public QDialog {
 public:
  explicit TfrmOverride(QWidget* parent = nullptr);
  ~TfrmOverride() override;

  // Step codes of the sender's FeedOverrideStep and SpindleOverrideStep.
  enum : quint8 {
    StepNone = 0,
    StepPlus1 = 1,
    StepPlus10 = 2,
    Step100 = 3,
    StepMinus1 = 4,
    StepMinus10 = 5
  };

  quint8 FeedCode = 0;                  // step code of the held feed button, 0 when none
  quint8 SpindleCode = 0;               // step code of the held spindle button, 0 when none
  TGCodeSender* GCodeSender = nullptr;  // set by the main screen, not owned

  void FeedButtonDown(QAbstractButton* button);
  void FeedButtonUp();
  void tmrBtnTimer();
  // Ends a hold in progress as a release does (the connection was lost, ...).
  void EndHold();
  bool Holding() const;
  // The three headings from the override percentages of a status report.
  void ShowOverrides(const TAxisTriple& overrides);

  QLabel* lblFeedOver;
  QPushButton *btnFeed1d, *btnFeed10d, *btnFeed100, *btnFeed10i, *btnFeed1i;
  QLabel* lblRapidOver;
  QPushButton *btnRapid25, *btnRapid50, *btnRapid100;
  QLabel* lblSpindleOver;
  QPushButton *btnSpindle1d, *btnSpindle10d, *btnSpindle100, *btnSpindle10i, *btnSpindle1i;
  TPictureButton* btnClose;
  TRepeatTimer tmrBtn{300};

 private:
  struct TStep {
    bool Spindle;
    quint8 Code;
  };
  QHash<const QAbstractButton*, TStep> Steps;
  THoldTracker* Holds;
};
