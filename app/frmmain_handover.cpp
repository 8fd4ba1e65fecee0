// The one place where the screens get the sender and the input dialogs they
// ask their values through, in the show step (the dialogs that screens made
// before them use are linked where the windows are made, TPanelWindows).
#include "frmgcodeview.h"
#include "frmgrblver.h"
#include "frmholddialog.h"
#include "frmjogwindow.h"
#include "frmloadfile.h"
#include "frmmain.h"
#include "frmoverride.h"
#include "frmspindlesetup.h"
#include "frmterminal.h"
#include "frmtoolchange.h"
#include "frmtoollibrary.h"
#include "frmtoolpathview.h"
#include "gcodesender.h"

void TfrmMain::HandOverToScreens() {
  TGCodeSender* sender = GCodeSender.get();
  if (frmTerminal) frmTerminal->GCodeSender = sender;
  if (frmGRBLVer) frmGRBLVer->GCodeSender = sender;
  if (frmHoldDialog) frmHoldDialog->GCodeSender = sender;
  if (frmToolChange) frmToolChange->GCodeSender = sender;
  if (frmJogWindow) frmJogWindow->GCodeSender = sender;
  if (frmSpindleSetup) frmSpindleSetup->GCodeSender = sender;
  if (frmOverride) frmOverride->GCodeSender = sender;

  if (frmLoadFile) frmLoadFile->CurrentFolder = CurrentFolder;
  if (frmGCodeView) {
    frmGCodeView->SetGCodeSender(sender);
    frmGCodeView->frmInputString = frmInputString;
    frmGCodeView->frmToolpathView = frmToolpathView;
    frmGCodeView->frmRunFromLine = frmRunFromLine;
  }
  if (frmToolpathView) frmToolpathView->GCodeSender = sender;
  if (frmToolLibrary) {
    frmToolLibrary->GCodeSender = sender;
    frmToolLibrary->frmInputString = frmInputString;
    frmToolLibrary->frmNumInput = frmNumInput;
    frmToolLibrary->ToolFileName = ToolFileName;
  }
}
