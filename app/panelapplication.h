#pragma once

#include <QApplication>

// The application object of the panel. An error that escapes an event
// handler (a file that cannot be written, a value that cannot be read) is
// shown to the operator in an error box; the panel goes on running.
class TPanelApplication : public QApplication {
 public:
  TPanelApplication(int& argc, char** argv);

  bool notify(QObject* receiver, QEvent* event) override;
};
