// The Velmora panel: one borderless full-screen window on the controller's
// serial port, configured by velmora.ini (TPanelPlaces says where). With
// --shop it is the shop board instead, on the broker velmora.ini names.
#include <QDir>
#include <QLocale>
#include <clocale>
#include <csignal>

#include "comport.h"
#include "panelapplication.h"
#include "panelpictures.h"
#include "panelplaces.h"
#include "panelwindows.h"
#include "shopboardstart.h"

int main(int argc, char** argv) {
  TPanelApplication application(argc, argv);
  // Numbers to the controller and into files always use a decimal point.
  std::setlocale(LC_NUMERIC, "C");
  QLocale::setDefault(QLocale::c());
  RegisterPanelFonts();
  // A file-size limit makes a save fail with a message naming the file,
  // instead of ending the panel.
  std::signal(SIGXFSZ, SIG_IGN);

  const TPanelPlaces places = TPanelPlaces::Prepare(QCoreApplication::applicationDirPath());
  // The data files are opened by bare name; installed, they are in the data folder.
  if (!places.DataFolder.isEmpty()) QDir::setCurrent(places.DataFolder);
  if (application.arguments().contains(QStringLiteral("--shop")))
    return RunShopBoard(application, places);

  TPanelWindows windows;
  if (windows.frmMain->Terminated) return 1;
  windows.frmMain->show();
  return application.exec();
}
