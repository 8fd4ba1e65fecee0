/*
 * Creates every dialog once, in a fixed order, as a child of the main screen. It then gives the
 * screens that ask for values pointers to the shared input dialogs. The main screen's dialog
 * pointers are plain; Qt's parent-child ownership frees the dialogs. The destructor removes the
 * main screen and its dialogs before the image provider.
 */
#include "panelwindows.h"

#include "comport.h"
#include "frmboolinput.h"
#include "frmdialog.h"
#include "frmeditsettings.h"
#include "frmgcodeview.h"
#include "frmgrblver.h"
#include "frmhistory.h"
#include "frmholddialog.h"
#include "frmimageprovider.h"
#include "frminputstring.h"
#include "frmjogwindow.h"
#include "frmloadfile.h"
#include "frmmaskinput.h"
#include "frmmessage.h"
#include "frmmsgbox.h"
#include "frmnuminput.h"
#include "frmoptions.h"
#include "frmoverride.h"
#include "frmreset.h"
#include "frmrunfromline.h"
#include "frmspindlesetup.h"
#include "frmterminal.h"
#include "frmtoolchange.h"
#include "frmtoollibrary.h"
#include "frmtoolpathview.h"

TPanelWindows::TPanelWindows(const QString& programFolder, std::unique_ptr<TComPort> port) {
  // The port moves into the main screen; the panel keeps no other handle on it.
  frmMain = std::make_unique<TfrmMain>(programFolder, std::move(port));
  TfrmMain* main = frmMain.get();
  main->frmLoadFile = new TfrmLoadFile(main);
  main->frmDialog = new TfrmDialog(main);
  main->frmEditSettings = new TfrmEditSettings(main);
  main->frmMaskInput = new TfrmMaskInput(main);
  main->frmBoolInput = new TfrmBoolInput(main);
  main->frmNumInput = new TfrmNumInput(main);
  main->frmToolLibrary = new TfrmToolLibrary(main);
  main->frmMsgBox = new TfrmMsgBox(main);
  main->frmTerminal = new TfrmTerminal(main);
  main->frmInputString = new TfrmInputString(main);
  main->frmGCodeView = new TfrmGCodeView(main);
  main->frmJogWindow = new TfrmJogWindow(main);
  main->frmGRBLVer = new TfrmGRBLVer(main);
  main->frmSpindleSetup = new TfrmSpindleSetup(main);
  main->frmOptions = new TfrmOptions(main);
  main->frmOverride = new TfrmOverride(main);
  main->frmMessage = new TfrmMessage(main);
  // Made before the dialogs below it; the tool-change and reset dialogs build picture buttons in
  // their constructors.
  frmImageProvider = std::make_unique<TfrmImageProvider>();
  main->frmHoldDialog = new TfrmHoldDialog(main);
  main->frmToolChange = new TfrmToolChange(main);
  main->frmReset = new TfrmReset(main);
  main->frmToolpathView = new TfrmToolpathView(main);
  main->frmRunFromLine = new TfrmRunFromLine(main);
  main->frmHistory = new TfrmHistory(main);

  // Screens made before the input dialogs ask their values through them.
  main->frmEditSettings->frmMaskInput = main->frmMaskInput;
  main->frmEditSettings->frmBoolInput = main->frmBoolInput;
  main->frmEditSettings->frmNumInput = main->frmNumInput;
  main->frmTerminal->frmInputString = main->frmInputString;
  main->frmGRBLVer->frmInputString = main->frmInputString;
  main->frmRunFromLine->frmNumInput = main->frmNumInput;
}

TPanelWindows::~TPanelWindows() {
  // The dialogs are the main screen's children and go with it.
  frmMain.reset();
  frmImageProvider.reset();
}
