#pragma once

#include <QObject>
#include <QPoint>

class QWidget;

// Lets a window be moved by dragging one of its labels, as if the label were
// part of the title bar (the heading or message label of a dialog).
class TLabelDrag : public QObject {
 public:
  // Installs itself on label; owned by label.
  static void Enable(QWidget* label);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  explicit TLabelDrag(QWidget* label);

  QWidget* Label;
  bool Dragging = false;
  QPoint GrabOffset;  // pointer position minus the window's top-left corner
};
