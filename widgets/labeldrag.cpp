/*
 * An event filter owned by the label turns a left press on the label into a move of its whole
 * window. The press records where the pointer sits relative to the window frame. Each move then
 * places the frame at the pointer minus that offset, and the release ends the drag.
 */
#include "labeldrag.h"

#include <QMouseEvent>
#include <QWidget>

void TLabelDrag::Enable(QWidget* label) {
  label->installEventFilter(new TLabelDrag(label));
}

TLabelDrag::TLabelDrag(QWidget* label) : QObject(label), Label(label) {}

bool TLabelDrag::eventFilter(QObject* watched, QEvent* event) {
  if (watched != Label) return false;
  QWidget* window = Label->window();
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      // Other mouse buttons pass through to the label untouched.
      if (mouse->button() != Qt::LeftButton) return false;
      Dragging = true;
      GrabOffset = mouse->globalPosition().toPoint() - window->frameGeometry().topLeft();
      return true;
    }
    case QEvent::MouseMove:
      if (!Dragging) return false;
      window->move(static_cast<QMouseEvent*>(event)->globalPosition().toPoint() - GrabOffset);
      return true;
    case QEvent::MouseButtonRelease:
      if (!Dragging) return false;
      Dragging = false;
      return true;
    default:
      return false;
  }
}
