#pragma once

#include <QByteArray>
#include <QDialog>
#include <QTemporaryDir>
#include <functional>
#include <memory>

#include "answermodal.h"
#include "fakecomport.h"
#include "frmmain.h"
#include "panelwindows.h"

// The panel's windows on a fake port, in a program folder of their own (the
// data files come from the working directory, build/bin).
class TPanelFixture {
 public:
  // iniText: the content of velmora.ini, none when empty. show: show the main
  // screen (runs its show step) and stop the status poll again, so the test
  // decides what is written. within: the folder the program folder is made
  // in; the system's temporary folder when empty.
  explicit TPanelFixture(const QByteArray& iniText = {}, bool show = true, bool portOpens = true,
                         const QString& within = {});

  QString IniPath() const;
  // Lines from the controller, each followed by CR LF.
  void Receive(const QStringList& lines);
  // The welcome and enough answers that the link is ready and quiet.
  void Greet();
  QByteArray TakeWritten();

  QTemporaryDir Folder;
  TFakeComPort* Port = nullptr;
  std::unique_ptr<TPanelWindows> Windows;
  TfrmMain* Main = nullptr;
};
