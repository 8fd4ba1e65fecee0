/*
 * Builds the eight-bit mask dialog around two shared texts: Value, the mask in decimal, and Bits,
 * eight "1"/"0" characters with bit 7 first. showEvent derives Bits from Value through
 * ReadMaskValue and NumberToBits, and ShowBits paints them on the buttons. ReadBits goes the other
 * way after every click and before accepting. Execute hands Value back to the caller only on
 * accept.
 */
#include "frmmaskinput.h"

#include <QLabel>
#include <QPushButton>

#include "dialogbuttons.h"
#include "maskbits.h"
#include "promptlabel.h"
#include "tahomafont.h"
#include "textutil.h"

TfrmMaskInput::TfrmMaskInput(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmMaskInput"));
  setWindowTitle(QStringLiteral("frmMaskInput"));
  setFixedSize(905, 331);

  lblCaption = new TPromptLabel(QStringLiteral("lblCaption"), 37, QRect(16, 8, 873, 48), this);

  for (int i = 0; i < 8; ++i) {
    const int left = 8 + 112 * i;
    QPushButton* bit = MakeToggleButton(this, QStringLiteral("btn%1").arg(i + 1), 85);
    bit->setGeometry(left, 64, 105, 137);
    // The left-most button, i = 0, carries bit 7, and the right-most carries bit 0.
    bit->setProperty("bit", 7 - i);
    connect(bit, &QPushButton::clicked, this, [this] {
      ReadBits();
      ShowBits();
    });
    btnBits[i] = bit;

    // Two lines of 16 px, so that a name like "Machine position" wraps
    // instead of being cut.
    auto* name = new QLabel(this);
    name->setObjectName(QStringLiteral("lblMask%1").arg(i + 1));
    name->setFont(TahomaFont(16, false));
    name->setTextFormat(Qt::PlainText);
    name->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    name->setWordWrap(true);
    name->setGeometry(left, 208, 105, 40);
    lblMasks[i] = name;
  }

  btnRun = MakeDialogButton(this, QStringLiteral("btnRun"), QStringLiteral("Enter Setting"));
  btnRun->setGeometry(19, 251, 230, 65);
  connect(btnRun, &QPushButton::clicked, this, [this] {
    // Reading the buttons first means the returned Value is always built from them. A caller's
    // text that could not be read therefore leaves as the decimal of the buttons shown, "0" when
    // none was touched.
    ReadBits();
    accept();
  });
  btnCancel = MakeDialogButton(this, QStringLiteral("btnCancel"), QStringLiteral("Cancel"));
  btnCancel->setGeometry(667, 251, 230, 65);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

bool TfrmMaskInput::Execute(const QString& name, QString& value, const QString& bitLabels) {
  setWindowTitle(name);
  Value = value;
  BitLabels = bitLabels;
  if (exec() != QDialog::Accepted) return false;
  value = Value;
  return true;
}

void TfrmMaskInput::showEvent(QShowEvent* event) {
  int lowByte = 0;
  // The flag changes only the prompt's wording. The buttons are still painted from whatever
  // lowByte holds.
  ValueUnreadable = !ReadMaskValue(Value, lowByte);
  Bits = NumberToBits(lowByte);
  ShowBits();
  // Fields are counted from 1, so the first comma-separated name goes under btn1, which is bit 7.
  for (int i = 0; i < 8; ++i) lblMasks[i]->setText(ExtractField(u',', BitLabels, i + 1));
  QDialog::showEvent(event);
}

void TfrmMaskInput::ShowBits() {
  for (int i = 0; i < 8; ++i) {
    // Character i of Bits belongs to button i, so "10000101" sets btn1, btn6 and btn8.
    const bool set = Bits.at(i) == u'1';
    btnBits[i]->setText(set ? QStringLiteral("1") : QStringLiteral("0"));
    btnBits[i]->setChecked(set);
  }
  ShowPrompt();
}

void TfrmMaskInput::ReadBits() {
  Bits.clear();
  for (QPushButton* bit : btnBits) Bits += bit->isChecked() ? u'1' : u'0';
  Value = QString::number(BitsToNumber(Bits));
  // Once the buttons have been read, Value is a whole number again, so the prompt drops the "not a
  // whole number" wording.
  ValueUnreadable = false;
  ShowPrompt();
}

void TfrmMaskInput::ShowPrompt() {
  if (ValueUnreadable)
    lblCaption->SetPrompt(QStringLiteral("%1 (\"%2\" is not a whole number, shown as 0 = %3)")
                              .arg(windowTitle(), Value, Bits));
  else
    lblCaption->SetPrompt(QStringLiteral("%1 (%2 = %3)").arg(windowTitle(), Value, Bits));
}
