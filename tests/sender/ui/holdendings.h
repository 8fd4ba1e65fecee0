#pragma once

// The ways a hold on a panel's button can end, for table-driven tests of
// the jog and override panels: each test holds a button, ends the hold one
// of these ways and checks that the repeating stopped.
#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMouseEvent>
#include <QTest>
#include <QTouchEvent>

enum class THoldEnd {
  Release,            // the clean release, for comparison
  PointerLeaves,      // the mouse moves off the button while held
  LeaveEvent,         // the window system says the pointer left
  FingerLifted,       // the clean touch release
  FingerSlidesOff,    // the finger moves off the button
  TouchCancelled,     // the window system cancels the touch
  WindowDeactivated,  // the panel loses the focus
  WindowHidden,
  WindowClosed,
  ModalOpened,         // another modal window opens over the panel
  AppDeactivated,      // the whole application goes to the background
  ButtonDisabled,      // the held button is disabled
  SecondButtonTouched  // a second button is touched while one is held
};
Q_DECLARE_METATYPE(THoldEnd)

inline QPointingDevice* TouchScreen() {
  static QPointingDevice* device = QTest::createTouchDevice();
  return device;
}

inline bool IsTouchEnding(THoldEnd way) {
  return way == THoldEnd::FingerLifted || way == THoldEnd::FingerSlidesOff ||
         way == THoldEnd::TouchCancelled;
}

inline void HoldEndings_data() {
  QTest::addColumn<THoldEnd>("way");
  QTest::newRow("released") << THoldEnd::Release;
  QTest::newRow("pointer leaves the button") << THoldEnd::PointerLeaves;
  QTest::newRow("leave event") << THoldEnd::LeaveEvent;
  QTest::newRow("finger lifted") << THoldEnd::FingerLifted;
  QTest::newRow("finger slides off") << THoldEnd::FingerSlidesOff;
  QTest::newRow("touch cancelled") << THoldEnd::TouchCancelled;
  QTest::newRow("window loses the focus") << THoldEnd::WindowDeactivated;
  QTest::newRow("window hidden") << THoldEnd::WindowHidden;
  QTest::newRow("panel closed") << THoldEnd::WindowClosed;
  QTest::newRow("modal window over the panel") << THoldEnd::ModalOpened;
  QTest::newRow("application deactivated") << THoldEnd::AppDeactivated;
  QTest::newRow("button disabled") << THoldEnd::ButtonDisabled;
  QTest::newRow("second button touched") << THoldEnd::SecondButtonTouched;
}

inline QPoint Centre(const QWidget* widget) {
  return widget->rect().center();
}

// Holds button down, by touch for the touch endings and by mouse otherwise.
inline void StartHold(THoldEnd way, QWidget* window, QWidget* button) {
  if (IsTouchEnding(way))
    QTest::touchEvent(window, TouchScreen()).press(0, Centre(button), button);
  else
    QTest::mousePress(button, Qt::LeftButton, {}, Centre(button));
}

inline void SendTo(QObject* receiver, QEvent&& event) {
  QCoreApplication::sendEvent(receiver, &event);
}

// Ends the hold on button the given way; other is a second hold button.
inline void EndHold(THoldEnd way, QWidget* window, QWidget* button, QWidget* other) {
  const QPoint off(-30, -30);
  switch (way) {
    case THoldEnd::Release:
      QTest::mouseRelease(button, Qt::LeftButton, {}, Centre(button));
      break;
    case THoldEnd::PointerLeaves:
      SendTo(button, QMouseEvent(QEvent::MouseMove, QPointF(off), button->mapToGlobal(QPointF(off)),
                                 Qt::NoButton, Qt::LeftButton, Qt::NoModifier));
      break;
    case THoldEnd::LeaveEvent:
      SendTo(button, QEvent(QEvent::Leave));
      break;
    case THoldEnd::FingerLifted:
      QTest::touchEvent(window, TouchScreen()).release(0, Centre(button), button);
      break;
    case THoldEnd::FingerSlidesOff:
      QTest::touchEvent(window, TouchScreen()).move(0, off, button);
      break;
    case THoldEnd::TouchCancelled:
      SendTo(button, QTouchEvent(QEvent::TouchCancel, TouchScreen()));
      break;
    case THoldEnd::WindowDeactivated:
      SendTo(window, QEvent(QEvent::WindowDeactivate));
      break;
    case THoldEnd::WindowHidden:
      window->hide();
      break;
    case THoldEnd::WindowClosed:
      window->close();
      break;
    case THoldEnd::ModalOpened: {
      QDialog blocker;
      blocker.setModal(true);
      blocker.show();
      blocker.hide();
      break;
    }
    case THoldEnd::AppDeactivated:
      SendTo(qApp, QApplicationStateChangeEvent(Qt::ApplicationInactive));
      break;
    case THoldEnd::ButtonDisabled:
      button->setEnabled(false);
      break;
    case THoldEnd::SecondButtonTouched:
      QTest::mousePress(other, Qt::LeftButton, {}, Centre(other));
      break;
  }
}

// Lifts whatever is still down after EndHold and puts the panel back as it
// was, so that the next case starts clean. Nothing here may start a hold.
inline void CleanUpAfter(THoldEnd way, QWidget* window, QWidget* button, QWidget* other) {
  if (way == THoldEnd::SecondButtonTouched)
    QTest::mouseRelease(other, Qt::LeftButton, {}, Centre(other));
  if (way == THoldEnd::FingerSlidesOff)
    QTest::touchEvent(window, TouchScreen()).release(0, QPoint(-30, -30), button);
  button->setEnabled(true);
  if (!IsTouchEnding(way) && way != THoldEnd::Release && way != THoldEnd::SecondButtonTouched)
    QTest::mouseRelease(button, Qt::LeftButton, {}, Centre(button));
  if (!window->isVisible()) window->show();
}
