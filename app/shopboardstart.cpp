/*
 * Starts the shop board. It reads the ini at places.ConfigFile, applies the panel skin from that
 * ini, then reads the MQTT settings. Without a configured broker it shows an error and returns 1;
 * otherwise it shows the board and returns the event loop's result as the exit code.
 */
#include "shopboardstart.h"

#include <QApplication>

#include "frmshopboard.h"
#include "inifile.h"
#include "panelplaces.h"
#include "panelsettings.h"
#include "panelstyle.h"
#include "skinlayer.h"

int RunShopBoard(QApplication& application, const TPanelPlaces& places) {
  const TIniFile ini(places.ConfigFile);
  // The skin is applied before the error box or the board is shown.
  TSkinLayer::Instance().Apply(PanelSettings::Theme.Read(ini), PanelSettings::HueOffset.Read(ini),
                               PanelSettings::Saturation.Read(ini),
                               PanelSettings::Brightness.Read(ini),
                               places.ProgramFolder + QStringLiteral("skins"));
  const TMqttSettings settings = TMqttSettings::Read(ini);
  if (!settings.Configured()) {
    ShowPanelError(nullptr, QStringLiteral("The shop board needs a broker."),
                   QStringLiteral("Name it in %1, section [%2], key Host.")
                       .arg(places.ConfigFile, TMqttSettings::Section),
                   QMessageBox::Abort);
    return 1;
  }
  // The board lives on this stack frame and stays alive for as long as exec runs.
  TfrmShopBoard board(settings);
  board.show();
  return application.exec();
}
