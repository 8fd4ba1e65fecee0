// The main screen's part in the program screens: the file loader, the
// G-code view (with the toolpath view and the run-from-here question) and
// the tool library get the sender and the input dialogs in
// the show step, and open from their buttons.
#include "frmgcodeview.h"
#include "frmloadfile.h"
#include "frmmain.h"
#include "frmtoollibrary.h"
#include "frmtoolpathview.h"
#include "gcodesender.h"

void TfrmMain::HandOverToProgramScreens() {
  if (frmLoadFile) frmLoadFile->CurrentFolder = CurrentFolder;
  if (frmGCodeView) {
    frmGCodeView->SetGCodeSender(GCodeSender.get());
    frmGCodeView->frmInputString = frmInputString;
    frmGCodeView->frmToolpathView = frmToolpathView;
    frmGCodeView->frmRunFromLine = frmRunFromLine;
  }
  if (frmToolpathView) frmToolpathView->GCodeSender = GCodeSender.get();
  if (frmToolLibrary) {
    frmToolLibrary->GCodeSender = GCodeSender.get();
    frmToolLibrary->frmInputString = frmInputString;
    frmToolLibrary->frmNumInput = frmNumInput;
    frmToolLibrary->ToolFileName = ToolFileName;
  }
}

void TfrmMain::btnGCodeEditClick() {
  if (GCodeSender->LineCount() < 1) return;
  frmGCodeView->show();
  frmGCodeView->raise();
  frmGCodeView->activateWindow();
}

void TfrmMain::btnToolLibraryClick() {
  PlaceBesideDRO(frmToolLibrary);
  frmToolLibrary->exec();
}
