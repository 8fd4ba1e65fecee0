#pragma once

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QTimer>
#include <functional>

// Runs answer on the next modal window that opens (polling from the event
// loop, so it works from inside exec()). Gives up after timeoutMs.
inline void AnswerNextModal(std::function<void(QWidget* modal)> answer, int timeoutMs = 10000) {
  auto* timer = new QTimer(qApp);
  const QDeadlineTimer deadline(timeoutMs);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, answer, deadline] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal->isVisible()) {
      timer->stop();
      timer->deleteLater();
      answer(modal);
      // An answer that failed part-way must not leave the test waiting.
      if (modal->isVisible()) modal->close();
    } else if (deadline.hasExpired()) {
      timer->stop();
      timer->deleteLater();
    }
  });
  timer->start(10);
}

// Answers the next modal dialog with done(result).
inline void AnswerNextDialog(int result) {
  AnswerNextModal([result](QWidget* modal) {
    if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->done(result);
  });
}
