/*
 * A frameless, fixed-size box whose caption label takes the window title on each show, so the
 * title set before it opens is the message. OK accepts it; with no frame there is no title bar to
 * close it by.
 */
#include "frmmsgbox.h"

#include <QPushButton>

#include "readoutlabel.h"
#include "tahomafont.h"

TfrmMsgBox::TfrmMsgBox(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("frmMsgBox"));
  setFixedSize(731, 303);

  lblCaption = new TReadoutLabel(QStringLiteral("lblCaption"), QString(), 43, this);
  lblCaption->PlaceIn(QRect(18, 8, 689, 137), Qt::AlignCenter);

  btnOk = new QPushButton(QStringLiteral("OK"), this);
  btnOk->setObjectName(QStringLiteral("btnOk"));
  btnOk->setGeometry(208, 176, 313, 73);
  btnOk->setFont(TahomaFont(21, false));
  connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
}

void TfrmMsgBox::showEvent(QShowEvent* event) {
  lblCaption->SetText(windowTitle());
  QDialog::showEvent(event);
}
