#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <functional>

// Answers every modal window that opens while it lives: answer gets the
// window; message boxes have their text kept in Texts and are closed when
// answer is empty.
class TModalWatch {
 public:
  explicit TModalWatch(std::function<void(QWidget*)> answer = {}) : Answer(std::move(answer)) {
    QObject::connect(&Poll, &QTimer::timeout, &Poll, [this] { Look(); });
    Poll.start(10);
  }

  QStringList Texts;  // text of each message box, title of each other window
  int Count() const { return int(Texts.size()); }

 private:
  void Look() {
    // An answer may wait for something (QTRY_*) and so run this again.
    if (Answering) return;
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible()) return;
    auto* box = qobject_cast<QMessageBox*>(modal);
    Texts << (box ? box->text() : modal->windowTitle());
    Answering = true;
    if (Answer && !box) Answer(modal);
    Answering = false;
    if (modal->isVisible()) modal->close();
  }

  std::function<void(QWidget*)> Answer;
  QTimer Poll;
  bool Answering = false;
};
