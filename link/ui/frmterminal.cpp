/*
 * Builds the floating terminal window and routes its four picture buttons to the sender. The
 * constructor makes the log view and places the buttons from one table in a row at y 609. Each
 * click handler acts on the sender only when one is set, then clears the keyboard focus. Show
 * State mirrors the sender's ShowState flag, read again on every show, and an accepted close hides
 * the window and reports it through OnClose.
 */
#include "frmterminal.h"

#include <QCloseEvent>
#include <QLabel>

#include "frminputstring.h"
#include "gcodesender.h"
#include "logview.h"
#include "panelwidgets.h"
#include "picturebutton.h"
#include "screenparts.h"
#include "tahomafont.h"

TfrmTerminal::TfrmTerminal(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("frmTerminal"));
  setWindowTitle(QStringLiteral("GRBL Terminal"));
  setFixedSize(ClientWidth, ClientHeight);

  lblCaption = MakeCaptionLabel(this, QStringLiteral("GRBL Terminal"), QRect(8, 4, 702, 57));

  memLog = new TLogView(this);
  memLog->setObjectName(QStringLiteral("memLog"));
  memLog->setGeometry(8, 64, 702, 533);
  memLog->setFont(TahomaFont(21, false));
  memLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memLog->setFocusPolicy(Qt::NoFocus);

  // Each entry names the member to fill, the object and picture names, the left edge and the click
  // handler. Close sits right-aligned: 718 - 8 - 81 = 629.
  const struct {
    TPictureButton** button;
    const char* name;
    const char* picture;
    int left;
    void (TfrmTerminal::*click)();
  } buttons[] = {
      {&btnShowState, "btnShowState", "64_push_status", 8, &TfrmTerminal::btnShowStateClick},
      {&btnClear, "btnClear", "64_delete", 97, &TfrmTerminal::btnClearClick},
      {&btnEnterGCode, "btnEnterGCode", "64_gcode", 186, &TfrmTerminal::btnEnterGCodeClick},
      {&btnClose, "btnClose", "64_exit", ClientWidth - 8 - 81, &TfrmTerminal::btnCloseClick},
  };
  for (const auto& place : buttons) {
    TPictureButton* button =
        MakePictureButton(this, QString::fromLatin1(place.name), QStringLiteral("ilButtons64"),
                          QString::fromLatin1(place.picture), QRect(place.left, 609, 81, 81));
    // The handler pointer is captured by value, because place only lives for one turn of the loop.
    connect(button, &QAbstractButton::clicked, this,
            [this, click = place.click] { (this->*click)(); });
    *place.button = button;
  }
}

void TfrmTerminal::showEvent(QShowEvent* event) {
  // The button is brought into line with the sender's flag each time the window opens.
  if (GCodeSender) btnShowState->SetPressed(GCodeSender->ShowState);
  QWidget::showEvent(event);
}

void TfrmTerminal::btnShowStateClick() {
  // The button's new pressed state is the value the sender's flag takes.
  btnShowState->SetPressed(!btnShowState->Pressed());
  if (GCodeSender) GCodeSender->ShowState = btnShowState->Pressed();
  if (OnShowStateChange) OnShowStateChange();
  TakeFocusAway(this);
}

void TfrmTerminal::btnClearClick() {
  // Empties both the sender's log and the view, so Clear works even when no sender is set.
  if (GCodeSender) GCodeSender->Log.Clear();
  memLog->clear();
  TakeFocusAway(this);
}

void TfrmTerminal::btnEnterGCodeClick() {
  QString line;
  // The dialog only opens when both the sender and the dialog exist; a cancelled dialog or an
  // empty line sends nothing.
  if (GCodeSender && frmInputString &&
      frmInputString->Execute(QStringLiteral("Enter G-Code"), line) && !line.isEmpty())
    GCodeSender->SendUserCommand(line);
  TakeFocusAway(this);
}

void TfrmTerminal::btnCloseClick() {
  close();
}

void TfrmTerminal::closeEvent(QCloseEvent* event) {
  QWidget::closeEvent(event);
  // When the close was refused, the window stays and OnClose is not raised.
  if (!event->isAccepted()) return;
  hide();
  if (OnClose) OnClose(this);
}
