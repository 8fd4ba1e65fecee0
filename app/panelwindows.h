#pragma once

#include <QString>
#include <memory>

#include "comport.h"
#include "frmmain.h"

class TfrmImageProvider;

// Every window of the panel, created once in the start-up order with the main
// screen first, living until the end. The dialogs are children of the main
// screen, so they are centred over it and go with it.
class TPanelWindows {
 public:
  // Arguments as for TfrmMain.
  explicit TPanelWindows(const QString& programFolder = QString(),
                         std::unique_ptr<TComPort> port = nullptr);
  ~TPanelWindows();

  // Declared first so that it goes last: buttons look their pictures up in it.
  std::unique_ptr<TfrmImageProvider> frmImageProvider;
  std::unique_ptr<TfrmMain> frmMain;
};
