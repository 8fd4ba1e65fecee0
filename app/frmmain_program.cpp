// The main screen's part in the program screens: the file loader, the
// G-code view (with the toolpath view and the run-from-here question) and
// the tool library open from their buttons.
#include "frmgcodeview.h"
#include "frmloadfile.h"
#include "frmmain.h"
#include "frmtoollibrary.h"
#include "frmtoolpathview.h"
#include "gcodesender.h"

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
