/*
 * Builds the fixed-size question window: a word-wrapped caption above OK and Cancel buttons wired
 * to accept and reject, so exec() returns the button pressed. The caption is not set here. It is
 * copied from the window title at each showing, so the question is whatever title the caller set
 * before exec().
 */
#include "frmdialog.h"

#include <QPushButton>

#include "readoutlabel.h"
#include "tahomafont.h"

TfrmDialog::TfrmDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmDialog"));
  setWindowTitle(QStringLiteral("Dialog"));
  setFixedSize(725, 252);

  lblCaption = new TReadoutLabel(QStringLiteral("lblCaption"), QString(), 43, this);
  lblCaption->PlaceIn(QRect(16, 8, 689, 137), Qt::AlignCenter);
  lblCaption->setWordWrap(true);

  btnOk = new QPushButton(QStringLiteral("btnOk"), this);
  btnOk->setObjectName(QStringLiteral("btnOk"));
  btnOk->setGeometry(32, 160, 313, 73);
  btnOk->setFont(TahomaFont(21, false));
  // accept and reject end exec() with Accepted and Rejected.
  connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);

  btnCancel = new QPushButton(QStringLiteral("btnCancel"), this);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  btnCancel->setGeometry(376, 160, 313, 73);
  btnCancel->setFont(TahomaFont(21, false));
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmDialog::showEvent(QShowEvent* event) {
  // Taken on every showing, so one dialog object can ask a different question at each exec().
  lblCaption->SetText(windowTitle());
  QDialog::showEvent(event);
}
