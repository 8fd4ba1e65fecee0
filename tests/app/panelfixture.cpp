/*
 * Builds the panel's windows for a test in a fresh temporary program folder, on a fake serial port
 * whose pointer the fixture keeps. The constructor copies the tool pictures and an optional
 * configuration text into the folder before the windows are made, so start-up reads them.
 * Afterwards, Receive feeds controller lines to the port and TakeWritten collects what the panel
 * sent.
 */
#include "panelfixture.h"

#include <QDir>
#include <QFile>

#include "cnc.h"
#include "gcodesender.h"
#include "panelplaces.h"

TPanelFixture::TPanelFixture(const QByteArray& iniText, bool show, bool portOpens,
                             const QString& within)
    : Folder((within.isEmpty() ? QDir::tempPath() : within) + QStringLiteral("/panel-XXXXXX")) {
  // The tool pictures of the data files, in this program folder's toolpic/.
  QDir(Folder.path()).mkdir(QStringLiteral("toolpic"));
  const QDir pictures(QStringLiteral("toolpic"));
  for (const QString& name : pictures.entryList(QDir::Files))
    QFile::copy(pictures.filePath(name), Folder.filePath(QStringLiteral("toolpic/") + name));
  if (!iniText.isEmpty()) {
    QFile ini(IniPath());
    if (ini.open(QIODevice::WriteOnly)) ini.write(iniText);
  }
  auto port = std::make_unique<TFakeComPort>();
  port->PortName = QStringLiteral("/dev/ttyFAKE0");
  port->CanOpen = portOpens;
  // Taken before the move, because the windows own the port from here on and the fixture reaches
  // it only through this pointer.
  Port = port.get();
  Windows = std::make_unique<TPanelWindows>(Folder.path(), std::move(port));
  Main = Windows->frmMain.get();
  if (show && !Main->Terminated) {
    Main->show();
    Main->GCodeSender->StatusTimer.stop();
  }
}

QString TPanelFixture::IniPath() const {
  return TPanelPlaces::InFolder(Folder.path()).ConfigFile;
}

void TPanelFixture::Receive(const QStringList& lines) {
  Port->Receive((lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toLatin1());
}

void TPanelFixture::Greet() {
  Receive({QStringLiteral("Grbl 1.1h ['$' for help]")});
  // The controller answers the settings request the greeting brings.
  const auto& pending = Main->CNC->PendingCommands;
  // The ok is sent only when the settings request is first in line, so the command queue is left
  // empty and nothing more is awaited.
  if (!pending.empty() && pending.front().Tag == QLatin1String("#settings")) Receive({"ok"});
}

QByteArray TPanelFixture::TakeWritten() {
  // Leaves the buffer empty, so each call returns only what was written since the last one.
  return std::exchange(Port->Written, {});
}
