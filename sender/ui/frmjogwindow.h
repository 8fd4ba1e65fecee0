#pragma once

#include <QDialog>

#include "imagelist.h"
#include "repeattimer.h"

class QAbstractButton;
class QLabel;
class QPushButton;
class TGCodeSender;
class THoldTracker;
class TPictureButton;
class TTrackBar;

// The jog panel: four direction buttons move the machine by one step every
// 200 ms while held, at a feed in percent of the controller's setting 25;
// every end of a hold sends the jog cancel, which stops the motion and drops
// the increments not yet carried out.
class TfrmJogWindow : public QDialog {
 public:
  explicit TfrmJogWindow(QWidget* parent = nullptr);
  ~TfrmJogWindow() override;

  double JogStep = 0.01;                // mm: 0.01, 0.1 or 1
  QString JogAxisText;                  // axis word of the held button ("X-0.10"), empty when none
  double JogFeed = 0;                   // mm/min, by UpdateJogDisplay
  bool JogFeedKnown = false;            // setting 25 holds a number, so JogFeed means something
  TGCodeSender* GCodeSender = nullptr;  // set by the main screen, not owned

  void UpdateJogDisplay();
  void btnJogValueClick();
  void JogButtonPressed(QAbstractButton* button);
  void JogButtonReleased();
  void tmrJogTimer();
  // Ends a hold in progress as a release does (the connection was lost, ...).
  void EndHold();
  bool Holding() const;

  QLabel* lblCaption;
  TPictureButton* btnJogXB;  // X minus, top of the cross
  TPictureButton* btnJogZB;  // Z minus, left
  QPushButton* btnJogValue;  // the step, centre
  TPictureButton* btnJogZF;  // Z plus, right
  TPictureButton* btnJogXF;  // X plus, bottom
  QLabel* lblJogFeed;
  TTrackBar* tbJogFeed;
  TPictureButton* btnClose;
  TRepeatTimer tmrJog{200};
  // After a release with increments still unanswered: one of them may reach
  // the controller after the cancel and start moving. Once none is left
  // unanswered the cancel goes out once more (checked every 10 ms, for at
  // most two seconds).
  TRepeatTimer tmrCancelAgain{10};
  TImageList ilJog;

  // The hold in progress: what has been sent and where the machine was.
  double HeldStep = 0;
  double SentDistance = 0;
  double StartPosition = 0;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void ShowFeedProblem(const QString& problem);
  // The increments sent in this hold lead the machine by more than two steps.
  bool TooFarAhead() const;
  double HeldAxisPosition() const;
  bool JogLinesUnanswered() const;
  void tmrCancelAgainTimer();

  THoldTracker* Holds;
  QAbstractButton* HeldButton = nullptr;
  int CancelAgainTicks = 0;
};
