/*
 * Checks TPictureButton against the frames of TfrmImageProvider's ilButtons128 list: which frame
 * CurrentFrame reports for each mix of enabled state, pressed look and being held down, and
 * whether the painted widget shows that frame. PaintedPlate and FramePlate sample the same spot,
 * 48 pixels above the picture's centre (128 * 38 / 100 in integer arithmetic), once in a grab of
 * the button and once in the frame itself. Near then compares the two colours with a tolerance.
 */
#include <QtTest>

#include "frmimageprovider.h"
#include "picturebutton.h"

namespace {

// The colour the button paints in the middle of its picture's plate, and the
// colour the same spot has in a given frame of the list.
QColor PaintedPlate(TPictureButton& button) {
  const QImage shot = button.grab().toImage();
  // For the 145 by 145 buttons used here this is pixel (72, 24); in a 128-pixel frame the same
  // spot is (64, 16), so the picture is taken to be centred in the button.
  return shot.pixelColor(button.width() / 2, button.height() / 2 - 128 * 38 / 100);
}

QColor FramePlate(const TImageList& list, int index, int frame) {
  return list.Frame(index, frame)
      .convertToFormat(QImage::Format_ARGB32)
      .pixelColor(64, 64 - 128 * 38 / 100);
}

bool Near(const QColor& a, const QColor& b) {
  // The sum of absolute channel differences must be below 24; for example (100, 100, 100) and
  // (110, 105, 100) differ by 15 and count as near.
  return qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue()) < 24;
}

}  // namespace

class TestPictureButton : public QObject {
  Q_OBJECT

 private slots:
  void buttonMadeBeforeTheListsShowsItsCaptionThenItsPicture();
  void frameFollowsStateAndPressedLook_data();
  void frameFollowsStateAndPressedLook();
  void touchingNeitherSetsNorClearsThePressedLook_data();
  void touchingNeitherSetsNorClearsThePressedLook();
  void pictureCanBeSwitchedByIndex();
};

void TestPictureButton::buttonMadeBeforeTheListsShowsItsCaptionThenItsPicture() {
  TPictureButton button;
  button.setText(QStringLiteral("Home"));
  button.resize(145, 145);
  button.SetImages(QStringLiteral("ilButtons128"), 0);
  // No provider exists yet, so the name cannot be resolved; once one is made, the same button
  // returns its list without SetImages being called again.
  QCOMPARE(button.Images(), nullptr);
  const QImage caption = button.grab().toImage();
  // With no list the button still paints its caption, which shows as the centre differing from a
  // corner.
  QVERIFY(caption.pixelColor(72, 72) != caption.pixelColor(4, 4));  // not blank

  TfrmImageProvider provider;
  QCOMPARE(button.Images(), &provider.ilButtons128);
  QVERIFY(Near(PaintedPlate(button), FramePlate(provider.ilButtons128, 0, bfNormal)));
}

void TestPictureButton::frameFollowsStateAndPressedLook_data() {
  QTest::addColumn<bool>("enabled");
  QTest::addColumn<bool>("pressed");
  QTest::addColumn<bool>("held");
  QTest::addColumn<int>("frame");
  // Disabled wins over the pressed look, the pressed look wins over being held down, and being
  // held alone gives the touched frame.
  QTest::newRow("released") << true << false << false << int(bfNormal);
  QTest::newRow("held down") << true << false << true << int(bfTouched);
  QTest::newRow("pressed look") << true << true << false << int(bfPressed);
  QTest::newRow("pressed look while held") << true << true << true << int(bfPressed);
  QTest::newRow("disabled") << false << false << false << int(bfDisabled);
  QTest::newRow("disabled with pressed look") << false << true << false << int(bfDisabled);
}

void TestPictureButton::frameFollowsStateAndPressedLook() {
  QFETCH(bool, enabled);
  QFETCH(bool, pressed);
  QFETCH(bool, held);
  QFETCH(int, frame);
  TfrmImageProvider provider;
  TPictureButton button;
  button.resize(145, 145);
  button.SetImages(&provider.ilButtons128, 8);
  button.SetPressed(pressed);
  button.setEnabled(enabled);
  // setDown holds the button down without any mouse event.
  if (held) button.setDown(true);
  QCOMPARE(button.CurrentFrame(), frame);
  QVERIFY(Near(PaintedPlate(button), FramePlate(provider.ilButtons128, 8, frame)));
}

void TestPictureButton::touchingNeitherSetsNorClearsThePressedLook_data() {
  QTest::addColumn<bool>("pressed");
  QTest::newRow("released stays released") << false;
  QTest::newRow("pressed stays pressed") << true;
}

void TestPictureButton::touchingNeitherSetsNorClearsThePressedLook() {
  QFETCH(bool, pressed);
  TfrmImageProvider provider;
  TPictureButton button;
  button.resize(145, 145);
  button.SetImages(&provider.ilButtons128, 8);
  button.SetPressed(pressed);
  QSignalSpy clicks(&button, &QAbstractButton::clicked);
  QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(72, 72));
  // During the press, a button with the pressed look keeps bfPressed and any other shows
  // bfTouched; the click after release must leave Pressed() as it was.
  QCOMPARE(button.CurrentFrame(), pressed ? int(bfPressed) : int(bfTouched));
  QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(72, 72));
  QCOMPARE(clicks.count(), 1);
  QCOMPARE(button.Pressed(), pressed);
  QCOMPARE(button.CurrentFrame(), pressed ? int(bfPressed) : int(bfNormal));
}

void TestPictureButton::pictureCanBeSwitchedByIndex() {
  TfrmImageProvider provider;
  TPictureButton button;
  button.resize(145, 145);
  button.SetImages(QStringLiteral("ilButtons128"), 11);
  const QImage clockwise = button.grab().toImage();
  button.SetImageIndex(12);
  QCOMPARE(button.ImageIndex(), 12);
  // Index 12 must paint something different from index 11.
  QVERIFY(button.grab().toImage() != clockwise);
  QCOMPARE(button.sizeHint(), QSize(145, 145));
}

QTEST_MAIN(TestPictureButton)
#include "tst_picturebutton.moc"
