/*
 * Builds the fixed-size reset notice: a large, word-wrapped alarm text that shrinks to fit, a red
 * message line under it, and one Reset button that ends the dialog with Accepted.
 */
#include "frmreset.h"

#include "labeldrag.h"
#include "panelstyle.h"
#include "readoutlabel.h"

TfrmReset::TfrmReset(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmReset"));
  setWindowTitle(QStringLiteral("Critical error  - Reset only"));
  setFixedSize(918, 530);

  lblAlarmText =
      new TReadoutLabel(QStringLiteral("lblAlarmText"), QStringLiteral("Alarm text "), 43, this);
  // Both labels are 893 pixels wide from the same left edge, so the alarm text and the message
  // line centre on one axis; the alarm text takes the tall upper part.
  lblAlarmText->PlaceIn(QRect(12, 15, 893, 234), Qt::AlignCenter);
  lblAlarmText->setWordWrap(true);
  lblAlarmText->SetShrinkToFit(20);
  MakeTextRed(lblAlarmText);
  TLabelDrag::Enable(lblAlarmText);

  lblMessage =
      new TReadoutLabel(QStringLiteral("lblMessage"), QStringLiteral("Message  text"), 43, this);
  lblMessage->PlaceIn(QRect(12, 285, 893, 60), Qt::AlignCenter);
  MakeTextRed(lblMessage);

  btnReset = MakeLargeButton(this, QStringLiteral("btnReset"), PictureReset);
  btnReset->setGeometry(384, 352, 161, 161);
  OnClick(btnReset, [this] { accept(); });
}
