/*
 * A fixed-size dialog whose centred, word-wrapped label takes the window title each time it is
 * shown, so a caller sets the message by setting the title before showing it. Its Close button
 * rejects the dialog.
 */
#include "frmmessage.h"

#include "labeldrag.h"
#include "readoutlabel.h"

TfrmMessage::TfrmMessage(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmMessage"));
  setWindowTitle(QStringLiteral("Message window"));
  setFixedSize(889, 257);

  lblMessage = new TReadoutLabel(QStringLiteral("lblMessage"), QString(), 43, this);
  lblMessage->PlaceIn(QRect(24, 40, 833, 169), Qt::AlignCenter);
  lblMessage->setWordWrap(true);
  TLabelDrag::Enable(lblMessage);

  btnClose = MakeSmallButton(this, QStringLiteral("btnClose"), Picture64Cancel);
  btnClose->setGeometry(796, 8, 81, 81);
  OnClick(btnClose, [this] { reject(); });
}

void TfrmMessage::showEvent(QShowEvent* event) {
  lblMessage->SetText(windowTitle());
  QDialog::showEvent(event);
}
