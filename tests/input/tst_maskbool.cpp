// The mask and boolean dialogs: the bits a value shows, what touches make of
// it, the prompt line, the bit names, and pictures of both dialogs.
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "answermodal.h"
#include "frmboolinput.h"
#include "frmmaskinput.h"
#include "keyboardprobe.h"
#include "maskbits.h"
#include "promptlabel.h"
#include "skinlayer.h"
#include "tahomafont.h"

// Drives the mask dialog and the boolean dialog through their modal Execute calls, and checks the
// free functions that turn a number into an eight-character bit string and back. Each dialog test
// gives AnswerNextModal a callback that runs once the dialog is up. The callback clicks the
// requested buttons, records the prompt and the button states, and may keep a picture. It then
// ends the dialog with Run, Enter or Cancel, after which the test compares Execute's result and
// the string it left with the caller. The conversion rows also fix what the mask dialog shows,
// since its buttons show the same low byte.
class TestMaskBool : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void conversions_data();
  void conversions();
  void maskDialog_data();
  void maskDialog();
  void maskBitNames_data();
  void maskBitNames();
  void boolDialog_data();
  void boolDialog();
  void toggleLooksDown();
};

namespace {

// Buttons down, as "1" and "0" from btn1 to btn8.
QString DownButtons(const TfrmMaskInput& dialog) {
  QString down;
  // btnBits[0] carries the highest bit: in maskDialog_data touching button 1 turns 5 into 133,
  // adding 128.
  for (const QPushButton* bit : dialog.btnBits) {
    down += bit->isChecked() ? u'1' : u'0';
    // A caption that disagrees with the checked state is appended, so such a button makes the
    // whole string differ and names itself in the failure.
    if (bit->text() != (bit->isChecked() ? QLatin1String("1") : QLatin1String("0")))
      down += QStringLiteral("(caption %1)").arg(bit->text());
  }
  return down;
}

}  // namespace

void TestMaskBool::initTestCase() {
  // Done once before any dialog exists, since the pictures and the fit check in maskBitNames
  // depend on the fonts and skin in use.
  RegisterTahomaFonts();
  TSkinLayer::Instance().Refresh();
}

void TestMaskBool::conversions_data() {
  QTest::addColumn<QString>("value");
  QTest::addColumn<bool>("readable");
  QTest::addColumn<QString>("bits");
  QTest::newRow("5") << "5" << true << "00000101";
  // 300 is 256 + 44, so only 44 = 00101100 remains.
  QTest::newRow("higher bits dropped") << "300" << true << "00101100";
  // -1 keeps eight ones, while -256 is a multiple of 256 and leaves a zero byte.
  QTest::newRow("-1 is eight ones") << "-1" << true << "11111111";
  QTest::newRow("-256 is all zero") << "-256" << true << "00000000";
  // 10^8 is a multiple of 256, so the low byte comes from the last eight digits: 45678901 = 178433
  // × 256 + 53, and 53 is 00110101, even though the number does not fit in 64 bits.
  QTest::newRow("longer than any integer") << "123456789012345678901" << true << "00110101";
  QTest::newRow("blanks around") << " 7 " << true << "00000111";
  // Unreadable input leaves lowByte at the 0 it was given, hence all zeros.
  QTest::newRow("not a number") << "abc" << false << "00000000";
  QTest::newRow("a decimal point") << "5.0" << false << "00000000";
  QTest::newRow("empty") << "" << false << "00000000";
}

void TestMaskBool::conversions() {
  QFETCH(QString, value);
  QFETCH(bool, readable);
  QFETCH(QString, bits);
  int lowByte = 0;
  QCOMPARE(ReadMaskValue(value, lowByte), readable);
  QCOMPARE(NumberToBits(lowByte), bits);
  // Limited to short strings so toLongLong does not overflow; it shows NumberToBits also keeps
  // just the low eight bits of a wider number.
  if (readable && value.size() < 10) QCOMPARE(NumberToBits(value.trimmed().toLongLong()), bits);
  QCOMPARE(BitsToNumber(bits), lowByte);
  // Reading stops at the first other character.
  QCOMPARE(BitsToNumber(QStringLiteral("101x1")), 20);
  // With the row above: each character keeps the weight its place in the whole string gives, so in
  // "101x1" the first counts 16 and 16 + 4 = 20, while a lone "1" is 1.
  QCOMPARE(BitsToNumber(QStringLiteral("1")), 1);
}

void TestMaskBool::maskDialog_data() {
  QTest::addColumn<QString>("value");
  QTest::addColumn<QList<int>>("touches");  // button numbers, 1 to 8
  QTest::addColumn<QString>("prompt");
  QTest::addColumn<QString>("down");
  QTest::addColumn<bool>("enter");
  QTest::addColumn<QString>("result");
  QTest::newRow("5 untouched") << "5" << QList<int>{} << "$3 (5 = 00000101)"
                               << "00000101" << true << "5";
  QTest::newRow("5, bit 7 touched") << "5" << QList<int>{1} << "$3 (133 = 10000101)"
                                    << "10000101" << true << "133";
  // The prompt repeats the value as given, but Run enters the number the buttons make, so 300
  // comes back as 44 and -1 as 255.
  QTest::newRow("300 shows its low byte, enters 44")
      << "300" << QList<int>{} << "$3 (300 = 00101100)"
      << "00101100" << true << "44";
  QTest::newRow("-1 shows eight ones, enters 255") << "-1" << QList<int>{} << "$3 (-1 = 11111111)"
                                                   << "11111111" << true << "255";
  // Button 8 is bit 0, already set in 5, so two touches restore it; button 2 adds 64, giving 69.
  QTest::newRow("touched twice is back as it was")
      << "5" << QList<int>{8, 8, 2} << "$3 (69 = 01000101)"
      << "01000101" << true << "69";
  QTest::newRow("not a whole number: shown as 0, enters a number")
      << "abc" << QList<int>{} << "$3 (\"abc\" is not a whole number, shown as 0 = 00000000)"
      << "00000000" << true << "0";
  // An unreadable value starts at 0; after a touch the prompt shows only the new number, and
  // button 5 is bit 3, giving 8.
  QTest::newRow("not a whole number, then a bit touched")
      << "abc" << QList<int>{5} << "$3 (8 = 00001000)"
      << "00001000" << true << "8";
  QTest::newRow("Cancel keeps the caller's value") << "5" << QList<int>{1} << "$3 (133 = 10000101)"
                                                   << "10000101" << false << "5";
}

void TestMaskBool::maskDialog() {
  QFETCH(QString, value);
  QFETCH(QList<int>, touches);
  QFETCH(QString, prompt);
  QFETCH(QString, down);
  QFETCH(bool, enter);
  QFETCH(QString, result);
  TfrmMaskInput dialog;
  QString seenPrompt, seenDown;
  // The callback does its clicks while Execute below is still running the dialog.
  AnswerNextModal([&](QWidget*) {
    for (int touch : touches) QTest::mouseClick(dialog.btnBits[touch - 1], Qt::LeftButton);
    seenPrompt = dialog.lblCaption->text();
    seenDown = DownButtons(dialog);
    if (QTest::currentDataTag() == QLatin1String("5, bit 7 touched"))
      KeepPicture(&dialog, QStringLiteral("mask"));
    QTest::mouseClick(enter ? dialog.btnRun : dialog.btnCancel, Qt::LeftButton);
  });
  QString held = value;
  // Execute reports true only for Run; the third argument gives the bit names, here only for the
  // last three labels.
  QCOMPARE(dialog.Execute(QStringLiteral("$3"), held, QStringLiteral(",,,,,Z,Y,X")), enter);
  QCOMPARE(seenPrompt, prompt);
  QCOMPARE(seenDown, down);
  QCOMPARE(held, result);
}

void TestMaskBool::maskBitNames_data() {
  QTest::addColumn<QString>("bitLabels");
  QTest::addColumn<QStringList>("labels");
  // Names fill lblMasks from the first label on; labels past the last name stay empty.
  QTest::newRow("three names, the rest empty")
      << "Bit 7,Bit 6,Bit 5" << QStringList{"Bit 7", "Bit 6", "Bit 5", "", "", "", "", ""};
  QTest::newRow("status report options")
      << ",,,,,,Buffer data,Machine position"
      << QStringList{"", "", "", "", "", "", "Buffer data", "Machine position"};
  QTest::newRow("none") << "" << QStringList(8, QString());
}

void TestMaskBool::maskBitNames() {
  QFETCH(QString, bitLabels);
  QFETCH(QStringList, labels);
  TfrmMaskInput dialog;
  QStringList seen;
  bool fits = true;
  AnswerNextModal([&](QWidget*) {
    for (const QLabel* label : dialog.lblMasks) {
      seen << label->text();
      // A name wraps at most onto a second line of its label.
      const QRect needed = label->fontMetrics().boundingRect(
          label->contentsRect(), Qt::TextWordWrap | Qt::AlignHCenter, label->text());
      // A name passes when its word-wrapped text fits inside its label both ways.
      fits = fits && needed.height() <= label->height() && needed.width() <= label->width();
    }
    // Rejecting ends the modal so Execute returns and the collected texts can be compared.
    dialog.reject();
  });
  QString value = QStringLiteral("3");
  dialog.Execute(QStringLiteral("$10"), value, bitLabels);
  QCOMPARE(seen, labels);
  QVERIFY(fits);
}

void TestMaskBool::boolDialog_data() {
  QTest::addColumn<QString>("value");
  QTest::addColumn<int>("touches");
  QTest::addColumn<QString>("prompt");
  QTest::addColumn<bool>("down");
  QTest::addColumn<bool>("enter");
  QTest::addColumn<QString>("result");
  // A nonzero value shows as Enabled and is returned unchanged when untouched, so 2 stays 2.
  QTest::newRow("2 untouched stays 2") << "2" << 0 << "$4 (2 = Enabled)" << true << true << "2";
  // Once toggled, the dialog writes 0 or 1 rather than the original number.
  QTest::newRow("2 touched once gives 0")
      << "2" << 1 << "$4 (0 = Disabled)" << false << true << "0";
  QTest::newRow("touched twice gives 1") << "2" << 2 << "$4 (1 = Enabled)" << true << true << "1";
  QTest::newRow("0 is disabled") << "0" << 0 << "$4 (0 = Disabled)" << false << true << "0";
  QTest::newRow("0 touched") << "0" << 1 << "$4 (1 = Enabled)" << true << true << "1";
  QTest::newRow("Cancel keeps the caller's value")
      << "0" << 1 << "$4 (1 = Enabled)" << true << false << "0";
}

void TestMaskBool::boolDialog() {
  QFETCH(QString, value);
  QFETCH(int, touches);
  QFETCH(QString, prompt);
  QFETCH(bool, down);
  QFETCH(bool, enter);
  QFETCH(QString, result);
  TfrmBoolInput dialog;
  QString seenPrompt, seenCaption;
  bool seenDown = false;
  AnswerNextModal([&](QWidget*) {
    for (int i = 0; i < touches; ++i) QTest::mouseClick(dialog.btnBool, Qt::LeftButton);
    seenPrompt = dialog.lblCaption->text();
    seenDown = dialog.btnBool->isChecked();
    seenCaption = dialog.btnBool->text();
    if (QTest::currentDataTag() == QLatin1String("2 untouched stays 2"))
      KeepPicture(&dialog, QStringLiteral("boolean-enabled"));
    if (QTest::currentDataTag() == QLatin1String("2 touched once gives 0"))
      KeepPicture(&dialog, QStringLiteral("boolean-disabled"));
    QTest::mouseClick(enter ? dialog.btnEnter : dialog.btnCancel, Qt::LeftButton);
  });
  QString held = value;
  QCOMPARE(dialog.Execute(QStringLiteral("$4"), held), enter);
  QCOMPARE(seenPrompt, prompt);
  QCOMPARE(seenDown, down);
  // The button caption follows its checked state.
  QCOMPARE(seenCaption, down ? QStringLiteral("Enabled") : QStringLiteral("Disabled"));
  QCOMPARE(held, result);
}

void TestMaskBool::toggleLooksDown() {
  // The skin draws a toggle that is down differently from one that is up.
  TfrmMaskInput dialog;
  // The button gets a caption first, so the two grabs differ only in checked state.
  QPushButton* bit = dialog.btnBits[0];
  bit->setText(QStringLiteral("1"));
  bit->setChecked(false);
  const QImage up = bit->grab().toImage();
  bit->setChecked(true);
  QVERIFY(bit->grab().toImage() != up);
}

QTEST_MAIN(TestMaskBool)
#include "tst_maskbool.moc"
