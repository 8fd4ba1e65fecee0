#include "holdtracker.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMouseEvent>
#include <QTouchEvent>

namespace {

bool IsPress(const QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
      return static_cast<const QMouseEvent*>(event)->button() == Qt::LeftButton;
    case QEvent::TouchBegin:
      return true;
    default:
      return false;
  }
}

bool IsTouch(const QEvent* event) {
  switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
      return true;
    default:
      return false;
  }
}

bool Outside(const QWidget* widget, const QPointF& position) {
  return !widget->rect().contains(position.toPoint());
}

// A finger lifted or moved off the button while others may stay down.
bool TouchLeaves(const QWidget* button, const QTouchEvent* touch) {
  for (const QEventPoint& point : touch->points())
    if (point.state() == QEventPoint::Released || Outside(button, point.position())) return true;
  return false;
}

}  // namespace

THoldTracker::THoldTracker(QWidget* window) : QObject(window), Window(window) {
  Window->installEventFilter(this);
}

THoldTracker::~THoldTracker() {
  // Going away with the window: nothing is left to call back.
  OnRelease = nullptr;
  if (InHold && qApp) qApp->removeEventFilter(this);
}

void THoldTracker::Watch(QAbstractButton* button) {
  Buttons << button;
  button->setAttribute(Qt::WA_AcceptTouchEvents);
  button->installEventFilter(this);
}

QAbstractButton* THoldTracker::WatchedButton(QObject* object) const {
  for (QAbstractButton* button : Buttons)
    if (button == object) return button;
  return nullptr;
}

void THoldTracker::Begin(QAbstractButton* button, bool touch) {
  InHold = true;
  HeldButton = button;
  TouchHold = touch;
  // While the hold lasts every event of the application passes here, so
  // that an application or window deactivation is seen wherever it lands.
  qApp->installEventFilter(this);
  if (touch) button->setDown(true);
  if (OnPress) OnPress(button);
}

void THoldTracker::End() {
  Finish(true);
}

void THoldTracker::Finish(bool raiseButton) {
  if (!InHold) return;
  InHold = false;
  qApp->removeEventFilter(this);
  if (QAbstractButton* button = HeldButton; button && raiseButton) button->setDown(false);
  HeldButton = nullptr;
  if (OnRelease) OnRelease();
}

bool THoldTracker::EndsHold(QObject* watched, QEvent* event) const {
  const QEvent::Type type = event->type();
  if (watched == HeldButton) {
    const QAbstractButton* button = HeldButton;
    switch (type) {
      case QEvent::MouseButtonRelease:
      case QEvent::Leave:
      case QEvent::TouchEnd:
      case QEvent::TouchCancel:
      case QEvent::Hide:
      case QEvent::Close:
        return true;
      case QEvent::MouseMove:
        return Outside(button, static_cast<QMouseEvent*>(event)->position());
      case QEvent::TouchUpdate:
        return TouchLeaves(button, static_cast<QTouchEvent*>(event));
      case QEvent::EnabledChange:
        return !button->isEnabled();
      default:
        return false;
    }
  }
  if (watched == Window)
    return type == QEvent::Hide || type == QEvent::Close || type == QEvent::WindowDeactivate ||
           type == QEvent::WindowBlocked;
  if (watched == qApp) {
    if (type == QEvent::ApplicationDeactivate) return true;
    if (type == QEvent::ApplicationStateChange)
      return static_cast<QApplicationStateChangeEvent*>(event)->applicationState() !=
             Qt::ApplicationActive;
  }
  // The held button's touch ended somewhere the button no longer sees it.
  if (type == QEvent::TouchCancel) return TouchHold;
  return false;
}

// While a hold lasts this runs twice for events of the watched buttons:
// first as the application's filter, then as the button's own.
bool THoldTracker::eventFilter(QObject* watched, QEvent* event) {
  QAbstractButton* button = WatchedButton(watched);
  if (InHold) {
    if (button && button != HeldButton && IsPress(event)) {
      // A second button touched while one is held: stop, start nothing.
      End();
      return true;
    }
    if (EndsHold(watched, event)) {
      const bool touch = IsTouch(event);
      // A mouse button let go on the button raises it as usual.
      Finish(!(watched == HeldButton && event->type() == QEvent::MouseButtonRelease));
      // Touches of a hold are the tracker's own; mouse events go on to the
      // button so that it comes up as usual.
      if (touch && button) {
        event->accept();
        return true;
      }
      return false;
    }
    if (button && button == HeldButton && TouchHold && IsTouch(event)) {
      event->accept();
      return true;
    }
    return false;
  }
  if (!button || !button->isEnabled() || !IsPress(event)) return false;
  const bool touch = event->type() == QEvent::TouchBegin;
  Begin(button, touch);
  if (!touch) return false;
  event->accept();  // the following touch events of this finger come here
  return true;
}
