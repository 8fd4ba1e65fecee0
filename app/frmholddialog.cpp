/*
 * Builds the fixed-size hold notice: two centred caption lines over three large picture buttons.
 * Continue ends exec() with Accepted and Stop with Rejected, so the caller chooses what to send.
 * The spindle-stop button passes a toggle to the sender and leaves the notice open and modal.
 */
#include "frmholddialog.h"

#include "gcodesender.h"
#include "readoutlabel.h"

TfrmHoldDialog::TfrmHoldDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmHoldDialog"));
  setWindowTitle(QStringLiteral("Hold Dialog"));
  // 845 by 397 with its title bar and border.
  setFixedSize(829, 358);

  lblStopped = new TReadoutLabel(QStringLiteral("lblStopped"), QStringLiteral("Movement stopped  "),
                                 43, this);
  lblStopped->PlaceIn(QRect(12, 14, 805, 58), Qt::AlignCenter);
  lblOnHold = new TReadoutLabel(QStringLiteral("lblOnHold"), QStringLiteral("CNC is on HOLD now"),
                                43, this);
  lblOnHold->PlaceIn(QRect(-14, 56, 805, 58), Qt::AlignCenter);

  btnContinue = MakeLargeButton(this, QStringLiteral("btnContinue"), PictureRun);
  btnContinue->setGeometry(72, 152, 161, 161);
  // exec() returns Accepted here; the caller reads that as Continue.
  OnClick(btnContinue, [this] { accept(); });
  btnStop = MakeLargeButton(this, QStringLiteral("btnStop"), PictureStop);
  btnStop->setGeometry(336, 152, 161, 161);
  OnClick(btnStop, [this] { reject(); });
  btnSpindleStop = MakeLargeButton(this, QStringLiteral("btnSpindleStop"), PictureSpindleStop);
  btnSpindleStop->setGeometry(592, 152, 161, 161);
  // The notice stays open, so the toggle can be pressed any number of times during one hold.
  OnClick(btnSpindleStop, [this] {
    // GCodeSender starts null; until the main screen sets it, a click does nothing.
    if (GCodeSender) GCodeSender->ToggleSpindleStop();
  });
}
