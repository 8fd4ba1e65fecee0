#pragma once

#include <QByteArray>
#include <QDialog>
#include <QTemporaryDir>
#include <functional>
#include <memory>

#include "comport.h"
#include "frmmain.h"
#include "panelwindows.h"

// A serial port in memory: what the panel writes is collected, what the
// test "receives" is handed to the link as from a controller.
class TFakePort : public TComPort {
 public:
  bool Open() override {
    IsOpen = CanOpen;
    return IsOpen;
  }
  void Close() override { IsOpen = false; }
  bool Connected() const override { return IsOpen; }
  QString Name() const override { return QStringLiteral("/dev/ttyFAKE0"); }
  bool Write(const QByteArray& data) override {
    Written += data;
    return true;
  }
  QByteArray ReadAll() override { return std::exchange(Incoming, {}); }
  qint64 BytesWaiting() const override { return Incoming.size(); }

  void Receive(const QByteArray& data) {
    Incoming += data;
    if (OnRxChar) OnRxChar();
  }

  bool CanOpen = true;
  bool IsOpen = false;
  QByteArray Written;
  QByteArray Incoming;
};

// The panel's windows on a fake port, in a program folder of their own (the
// data files come from the working directory, build/bin).
class TPanelFixture {
 public:
  // iniText: the content of velmora.ini, none when empty. show: show the main
  // screen (runs its show step) and stop the status poll again, so the test
  // decides what is written.
  explicit TPanelFixture(const QByteArray& iniText = {}, bool show = true, bool portOpens = true);

  QString IniPath() const;
  // Lines from the controller, each followed by CR LF.
  void Receive(const QStringList& lines);
  // The welcome and enough answers that the link is ready and quiet.
  void Greet();
  QByteArray TakeWritten();

  QTemporaryDir Folder;
  TFakePort* Port = nullptr;
  std::unique_ptr<TPanelWindows> Windows;
  TfrmMain* Main = nullptr;
};

// Runs answer on the next modal window that opens (polling from the event
// loop, so it works from inside exec()). Gives up after timeoutMs.
void AnswerNextModal(std::function<void(QWidget* modal)> answer, int timeoutMs = 10000);
// Answers the next modal dialog with done(result).
void AnswerNextDialog(int result);
