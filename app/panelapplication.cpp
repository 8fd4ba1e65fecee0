#include "panelapplication.h"

#include <QMessageBox>

TPanelApplication::TPanelApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TPanelApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& error) {
    QMessageBox::critical(activeWindow(), QStringLiteral("Velmora"),
                          QString::fromStdString(error.what()));
  }
  return false;
}
