// The Velmora panel: one borderless full-screen window on the controller's
// serial port, configured by velmora.ini beside the executable.
#include <QLocale>
#include <clocale>
#include <csignal>

#include "comport.h"
#include "panelapplication.h"
#include "panelpictures.h"
#include "panelwindows.h"

int main(int argc, char** argv) {
  TPanelApplication application(argc, argv);
  // Numbers to the controller and into files always use a decimal point.
  std::setlocale(LC_NUMERIC, "C");
  QLocale::setDefault(QLocale::c());
  RegisterPanelFonts();
  // A file-size limit makes a save fail with a message naming the file,
  // instead of ending the panel.
  std::signal(SIGXFSZ, SIG_IGN);

  TPanelWindows windows;
  if (windows.frmMain->Terminated) return 1;
  windows.frmMain->show();
  return application.exec();
}
