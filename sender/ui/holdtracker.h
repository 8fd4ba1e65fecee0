#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>

class QAbstractButton;
class QEvent;
class QWidget;

// Follows a hold on a window's hold-to-repeat buttons (jog directions,
// override steps) and ends it on every way a hold can end, not only on a
// clean release: the pointer or finger leaving the button, the touch being
// cancelled, the button disabled or hidden, the window hidden, closed,
// deactivated or blocked by another modal window, the application
// deactivated, a second button touched. End() ends it from outside (a lost
// connection). A touch on a second button while one is held ends the hold
// and starts nothing.
class THoldTracker : public QObject {
 public:
  explicit THoldTracker(QWidget* window);
  ~THoldTracker() override;

  // Mouse and touch presses on button start holds from now on.
  void Watch(QAbstractButton* button);
  // The button being held, or null.
  QAbstractButton* Held() const { return HeldButton; }
  bool Holding() const { return InHold; }
  // Ends the hold in progress, if any: the button comes up, OnRelease runs.
  void End();

  std::function<void(QAbstractButton* button)> OnPress;
  std::function<void()> OnRelease;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Begin(QAbstractButton* button, bool touch);
  void Finish(bool raiseButton);
  QAbstractButton* WatchedButton(QObject* object) const;
  bool EndsHold(QObject* watched, QEvent* event) const;

  QWidget* Window;
  QList<QAbstractButton*> Buttons;
  QPointer<QAbstractButton> HeldButton;
  bool InHold = false;
  bool TouchHold = false;
};
