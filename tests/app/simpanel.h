#pragma once

#include <QFile>
#include <QTemporaryDir>
#include <memory>

#include "frmmain.h"
#include "panelwindows.h"
#include "simpty.h"

// The whole panel as installed (velmora.ini, real serial port, data files)
// on the controller simulator over a pseudo-terminal.
//
//   TSimPanel panel(options);
//   QVERIFY2(panel.Start(&error), qPrintable(error));  // simulator, velmora.ini
//   QFile::copy("example.gcode", panel.Folder.filePath("example.gcode"));
//   TfrmMain* main = panel.Open();  // every window made, the main screen shown
//
// The windows go before the simulator, so the port closes first.
struct TSimPanel {
  explicit TSimPanel(const TSimOptions& options = {}) : Sim(options) {}

  // Starts the simulator and writes a velmora.ini naming its port; false
  // with a reason.
  bool Start(QString* error) {
    if (!Sim.Start(error)) return false;
    QFile ini(Folder.filePath(QStringLiteral("velmora.ini")));
    if (!ini.open(QIODevice::WriteOnly)) {
      *error = ini.errorString();
      return false;
    }
    ini.write(QStringLiteral("[ComPort]\r\nPort=%1\r\nBaudRate=115200\r\n")
                  .arg(Sim.SlavePath())
                  .toLatin1());
    return true;
  }

  // Makes the windows in the program folder and shows the main screen
  // (unless the start-up stopped).
  TfrmMain* Open() {
    Windows = std::make_unique<TPanelWindows>(Folder.path());
    Main = Windows->frmMain.get();
    if (!Main->Terminated) Main->show();
    return Main;
  }

  TSimPty Sim;
  QTemporaryDir Folder;
  std::unique_ptr<TPanelWindows> Windows;
  TfrmMain* Main = nullptr;
};
