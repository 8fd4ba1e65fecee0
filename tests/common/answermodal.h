#pragma once

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QMetaObject>
#include <QObject>
#include <functional>

// Runs its answer on the next modal window that opens (or one already open),
// however long that takes: it watches every window being shown and looks
// for the modal one from the event loop, so it works from inside exec().
class TNextModalAnswer : public QObject {
 public:
  explicit TNextModalAnswer(std::function<void(QWidget* modal)> answer)
      : QObject(qApp), Answer(std::move(answer)) {
    qApp->installEventFilter(this);
    LookSoon();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->isWindow())
      LookSoon();
    return false;
  }

 private:
  void LookSoon() {
    if (Pending) return;
    Pending = true;
    QMetaObject::invokeMethod(
        this, [this] { Look(); }, Qt::QueuedConnection);
  }
  void Look() {
    Pending = false;
    if (Answered) return;
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible()) return;  // not this window: watch on
    Answered = true;
    qApp->removeEventFilter(this);
    const std::function<void(QWidget * modal)> answer = std::move(Answer);
    deleteLater();
    answer(modal);
    // An answer that failed part-way must not leave the test waiting.
    if (modal->isVisible()) modal->close();
  }

  std::function<void(QWidget* modal)> Answer;
  bool Pending = false;
  bool Answered = false;
};

// Runs answer on the next modal window that opens.
inline void AnswerNextModal(std::function<void(QWidget* modal)> answer) {
  new TNextModalAnswer(std::move(answer));
}

// Answers the next modal dialog with done(result).
inline void AnswerNextDialog(int result) {
  AnswerNextModal([result](QWidget* modal) {
    if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->done(result);
  });
}
