#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <functional>

// Answers every modal window that opens while it lives: answer gets each
// window but a message box; a message box has its text (and informative
// text on a line of its own) kept in Texts and is closed, so is any window
// the answer leaves open.
class TModalWatch {
 public:
  explicit TModalWatch(std::function<void(QWidget*)> answer = {}) : Answer(std::move(answer)) {
    QObject::connect(&Poll, &QTimer::timeout, &Poll, [this] { Look(); });
    Poll.start(10);
  }

  QStringList Texts;  // the text of each message box, the title of each other window
  int Count() const { return int(Texts.size()); }

 private:
  void Look() {
    // An answer may wait for something (QTRY_*) and so run this again.
    if (Answering) return;
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible()) return;
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (!box)
      Texts << modal->windowTitle();
    else if (box->informativeText().isEmpty())
      Texts << box->text();
    else
      Texts << box->text() + u'\n' + box->informativeText();
    Answering = true;
    if (Answer && !box) Answer(modal);
    Answering = false;
    if (modal->isVisible()) modal->close();
  }

  std::function<void(QWidget*)> Answer;
  QTimer Poll;
  bool Answering = false;
};
