/*
 * Wraps event delivery so a std::exception from any handler becomes an error box over the active
 * window. The event then counts as not handled; other exception types are not caught.
 */
#include "panelapplication.h"

#include "panelstyle.h"

TPanelApplication::TPanelApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TPanelApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& error) {
    ShowPanelError(activeWindow(), QStringLiteral("The action was not completed."),
                   QString::fromStdString(error.what()));
  }
  return false;
}
