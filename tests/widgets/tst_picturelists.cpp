/*
 * Checks the picture lists that TfrmImageProvider builds: each list's names, frame size and frame
 * count against the tables below, that every button frame shows a symbol with the expected
 * colouring, and that the state pictures keep their colour, transparency and marks inside
 * StateMarkBand(). One provider is made in initTestCase and shared by the slots. MeanColour and
 * SymbolCoverage turn a frame into the colour and coverage figures the checks compare. The last
 * slot points ThemeIcons at a missing folder to check that the button lists are still filled with
 * drawn symbols.
 */
#include <QtTest>

#include "frmimageprovider.h"
#include "statepictures.h"
#include "tahomafont.h"
#include "themeicons.h"

namespace {

// The 19 large and 20 small names, in list order; a list's Name(i) must equal entry i.
const QStringList kLargeNames{
    "128_home",        "128_jog",        "128_t_library",  "128_terminal", "128_cnc_settings",
    "128_reset_alarm", "128_reset",      "128_settings",   "128_flood",    "128_mist",
    "128_speed%",      "128_spindel_l",  "128_spindel_r",  "128_run",      "128_stop",
    "128_spindel_s",   "128_load_gcode", "128_view_gcode", "128_history"};

const QStringList kSmallNames{"64_ ",         "64_-",      "64_#",        "64_ok",
                              "64_cancle",    "64_exit",   "64_edit",     "64_push_status",
                              "64_gcode",     "64_delete", "64_open",     "64_save",
                              "64_play_tool", "64_play_X", "64_play_Y",   "64_play0",
                              "64_tool",      "64_play_Z", "64_toolpath", "64_play_here"};

// Seven state pictures; the name hold1 occurs twice, and IndexOf finds the first of them, at index
// 4.
const QStringList kStateNames{"Idle", "Run", "Jog", "Alarm", "hold1", "hold1", "Door"};

// Alpha-weighted mean colour of the pixels inside rect.
QColor MeanColour(const QImage& image, QRect rect = QRect()) {
  if (rect.isNull()) rect = image.rect();
  const QImage straight = image.convertToFormat(QImage::Format_ARGB32);
  double r = 0, g = 0, b = 0, weight = 0;
  for (int y = rect.top(); y <= rect.bottom(); ++y)
    for (int x = rect.left(); x <= rect.right(); ++x) {
      const QRgb pixel = straight.pixel(x, y);
      // Alpha weighting makes transparent pixels count for nothing: an opaque red pixel and a
      // fully transparent blue one average to pure red.
      const double a = qAlpha(pixel) / 255.0;
      r += qRed(pixel) * a;
      g += qGreen(pixel) * a;
      b += qBlue(pixel) * a;
      weight += a;
    }
  // A fully transparent area gives transparent black instead of dividing by zero.
  if (weight == 0) return QColor(0, 0, 0, 0);
  return QColor(qRound(r / weight), qRound(g / weight), qRound(b / weight));
}

// Share of the symbol area (middle of the frame) whose colour differs
// clearly from the plate right next to the symbol.
double SymbolCoverage(const QImage& frame) {
  const QImage straight = frame.convertToFormat(QImage::Format_ARGB32);
  const int size = frame.width();
  // The plate is sampled at 15% of the height, above the symbol area; for a 128-pixel frame that
  // is (64, 19).
  const QColor plate = straight.pixelColor(size / 2, size * 15 / 100);
  int differing = 0, total = 0;
  // The square from 22% to 78% of the size: 28..98 for 128 pixels (71 by 71 = 5041 pixels) and
  // 14..48 for 64 pixels (35 by 35 = 1225 pixels).
  for (int y = size * 22 / 100; y < size * 78 / 100; ++y)
    for (int x = size * 22 / 100; x < size * 78 / 100; ++x) {
      const QColor c = straight.pixelColor(x, y);
      const int distance = qAbs(c.red() - plate.red()) + qAbs(c.green() - plate.green()) +
                           qAbs(c.blue() - plate.blue());
      // A pixel counts when its red, green and blue differences from the plate add up to more than
      // 90.
      differing += distance > 90;
      ++total;
    }
  return double(differing) / total;
}

}  // namespace

class TestPictureLists : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void cleanupTestCase();
  void listsMatchTheTables_data();
  void listsMatchTheTables();
  void buttonFramesShowTheirSymbol_data();
  void buttonFramesShowTheirSymbol();
  void statePicturesHaveAlphaAndTheirColour_data();
  void statePicturesHaveAlphaAndTheirColour();
  void bothHoldPicturesDiffer();
  void marksStayInTheirBand_data();
  void marksStayInTheirBand();
  void lookupsOutsideTheListsGiveNothing();
  void missingIconThemeFallsBackToDrawnSymbols();

 private:
  TfrmImageProvider* provider = nullptr;
};

void TestPictureLists::initTestCase() {
  RegisterTahomaFonts();
  // RegisterTahomaFonts runs before the provider is made. Constructing the provider registers it
  // as Instance() without showing it; cleanupTestCase deletes it, and that also clears Instance().
  provider = new TfrmImageProvider;
  QVERIFY(!provider->isVisible());
  QCOMPARE(TfrmImageProvider::Instance(), provider);
}

void TestPictureLists::cleanupTestCase() {
  delete provider;
  QCOMPARE(TfrmImageProvider::Instance(), nullptr);
}

void TestPictureLists::listsMatchTheTables_data() {
  QTest::addColumn<QString>("listName");
  QTest::addColumn<QStringList>("names");
  QTest::addColumn<QSize>("frameSize");
  QTest::addColumn<int>("frames");
  QTest::newRow("large buttons") << "ilButtons128" << kLargeNames << QSize(128, 128) << 4;
  QTest::newRow("small buttons") << "ilButtons64" << kSmallNames << QSize(64, 64) << 4;
  QTest::newRow("state pictures") << "ilStatus" << kStateNames << QSize(651, 419) << 1;
}

void TestPictureLists::listsMatchTheTables() {
  QFETCH(QString, listName);
  QFETCH(QStringList, names);
  QFETCH(QSize, frameSize);
  QFETCH(int, frames);
  const TImageList* list = provider->ListByName(listName);
  QVERIFY(list);
  QCOMPARE(list->ListName(), listName);
  QCOMPARE(list->FrameSize(), frameSize);
  QCOMPARE(list->FrameCount(), frames);
  QCOMPARE(list->Count(), names.size());
  for (int i = 0; i < names.size(); ++i) {
    QCOMPARE(list->Name(i), names[i]);
    // Picture(i) is the whole strip with the frames side by side, for example 4 * 128 = 512 by 128
    // for a large button, and Frame(i, f) is the f-th slice of it.
    QCOMPARE(list->Picture(i).size(), QSize(frameSize.width() * frames, frameSize.height()));
    QVERIFY(list->Picture(i).hasAlphaChannel());
    for (int frame = 0; frame < frames; ++frame) QCOMPARE(list->Frame(i, frame).size(), frameSize);
  }
}

void TestPictureLists::buttonFramesShowTheirSymbol_data() {
  QTest::addColumn<QString>("listName");
  QTest::addColumn<int>("index");
  for (int i = 0; i < kLargeNames.size(); ++i)
    QTest::addRow("%s", qPrintable(kLargeNames[i])) << "ilButtons128" << i;
  for (int i = 0; i < kSmallNames.size(); ++i)
    QTest::addRow("%s", qPrintable(kSmallNames[i])) << "ilButtons64" << i;
}

// Every frame carries a visible symbol; the fourth (the pressed look) is red
// and differs from the normal one.
void TestPictureLists::buttonFramesShowTheirSymbol() {
  QFETCH(QString, listName);
  QFETCH(int, index);
  const TImageList* list = provider->ListByName(listName);
  for (int frame = 0; frame < 4; ++frame)
    QVERIFY2(SymbolCoverage(list->Frame(index, frame)) > 0.02,
             qPrintable(QStringLiteral("frame %1 shows no symbol").arg(frame)));
  const QColor pressed = MeanColour(list->Frame(index, 3));
  // Red must exceed 1.6 times each of the other channels of the mean: (200, 100, 100) passes,
  // while (200, 130, 100) fails because 1.6 * 130 = 208.
  QVERIFY2(pressed.red() > 1.6 * pressed.green() && pressed.red() > 1.6 * pressed.blue(),
           qPrintable(pressed.name()));
  const QColor normal = MeanColour(list->Frame(index, 0));
  // The normal frame must lean blue.
  QVERIFY(normal.red() < normal.blue());
  // The disabled frame is grey: no channel stands out.
  const QColor disabled = MeanColour(list->Frame(index, 1));
  QVERIFY(qAbs(disabled.red() - disabled.blue()) < 16 &&
          qAbs(disabled.green() - disabled.blue()) < 16);
  // Rounded corners are transparent.
  QCOMPARE(qAlpha(list->Frame(index, 0).pixel(0, 0)), 0);
}

void TestPictureLists::statePicturesHaveAlphaAndTheirColour_data() {
  QTest::addColumn<int>("index");
  QTest::addColumn<int>("hueFrom");
  QTest::addColumn<int>("hueTo");
  QTest::newRow("Idle green") << 0 << 90 << 160;
  QTest::newRow("Run blue") << 1 << 195 << 235;
  QTest::newRow("Jog teal") << 2 << 170 << 195;
  QTest::newRow("Alarm red") << 3 << -15 << 10;
  QTest::newRow("Hold:0 yellow") << 4 << 40 << 60;
  QTest::newRow("Hold:1 yellow") << 5 << 40 << 60;
  QTest::newRow("Door orange") << 6 << 18 << 38;
}

void TestPictureLists::statePicturesHaveAlphaAndTheirColour() {
  QFETCH(int, index);
  QFETCH(int, hueFrom);
  QFETCH(int, hueTo);
  const QImage picture = provider->ilStatus.Picture(index);
  QVERIFY(picture.hasAlphaChannel());
  QCOMPARE(qAlpha(picture.pixel(0, 0)), 0);  // rounded corner
  // Translucent behind the read-out, opaque in the band with the word.
  const int plateAlpha = qAlpha(picture.pixel(picture.width() / 4, picture.height() / 8));
  QVERIFY2(plateAlpha > 60 && plateAlpha < 200, qPrintable(QString::number(plateAlpha)));
  // A point 30 pixels left of the band's top right corner and 2 pixels below its top edge must be
  // fully opaque.
  const QPoint inBand = StateMarkBand().toRect().topRight() + QPoint(-30, 2);
  QCOMPARE(qAlpha(picture.pixel(inBand)), 255);
  const QColor mean = MeanColour(picture);
  int hue = mean.hsvHue();
  // Only the red range starts below zero, so there hues above 180 are moved down by 360: a mean
  // hue of 355 becomes -5 and falls within -15..10.
  if (hue > 180 && hueFrom < 0) hue -= 360;
  QVERIFY2(hue >= hueFrom && hue <= hueTo, qPrintable(QStringLiteral("hue %1").arg(hue)));
  QVERIFY2(mean.hsvSaturation() > 120, qPrintable(mean.name()));
}

void TestPictureLists::bothHoldPicturesDiffer() {
  // IndexOf returns the first of the two hold1 entries, and the two pictures behind them must
  // still differ.
  QCOMPARE(provider->ilStatus.IndexOf(QStringLiteral("hold1")), 4);
  QVERIFY(provider->ilStatus.Picture(4) != provider->ilStatus.Picture(5));
}

void TestPictureLists::marksStayInTheirBand_data() {
  QTest::addColumn<int>("index");  // -1: the no-controller picture
  for (int i = 0; i < kStateNames.size(); ++i)
    QTest::addRow("%d %s", i, qPrintable(kStateNames[i])) << i;
  QTest::newRow("no controller") << -1;
}

// Word, symbol and note stand only in the band between the read-out's rows;
// everywhere else the picture is its plain translucent plate, so nothing of
// it competes with the digits.
void TestPictureLists::marksStayInTheirBand() {
  QFETCH(int, index);
  const QImage picture =
      (index < 0 ? provider->NoControllerPicture : provider->ilStatus.Picture(index))
          .convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QCOMPARE(picture.size(), kStatePictureSize);
  const QRect band = StateMarkBand().toAlignedRect();
  // The plate reference sits at the horizontal centre, an eighth of the way down; the band
  // reference sits 2 pixels inside the band's right edge, at its vertical centre.
  const QRgb plate = picture.pixel(picture.width() / 2, picture.height() / 8);
  const QRgb bandGround = picture.pixel(band.right() - 2, band.center().y());
  int marked = 0, strayPixels = 0;
  for (int y = 0; y < picture.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
    const bool inBand = y >= band.top() && y <= band.bottom();
    for (int x = 0; x < picture.width(); ++x) {
      // Inside the band, any pixel unlike the band's background counts as a mark, and more than
      // 1000 marks are required.
      if (inBand)
        marked += line[x] != bandGround;
      else  // only the rounded corners may differ, and only by being clearer
        strayPixels += line[x] != plate && qAlpha(line[x]) >= qAlpha(plate);
    }
  }
  QCOMPARE(strayPixels, 0);
  QVERIFY2(marked > 1000, "the band carries the state's word and symbol");
}

void TestPictureLists::lookupsOutsideTheListsGiveNothing() {
  const TImageList& list = provider->ilButtons128;
  // Picture or frame indices out of range give null images; Frame(0, 4) is one past the four
  // frames.
  QVERIFY(list.Picture(-1).isNull());
  QVERIFY(list.Picture(list.Count()).isNull());
  QVERIFY(list.Frame(0, 4).isNull());
  QVERIFY(list.Frame(0, -1).isNull());
  QVERIFY(list.Name(99).isEmpty());
  QCOMPARE(list.IndexOf(QStringLiteral("128_nothing")), -1);
  QCOMPARE(provider->ListByName(QStringLiteral("ilNothing")), nullptr);
}

void TestPictureLists::missingIconThemeFallsBackToDrawnSymbols() {
  ThemeIcons::SetThemeFolder(QStringLiteral("/nonexistent/icon/theme"));
  {
    // The provider built while the theme folder is missing becomes Instance() for as long as it
    // lives; the braces end its life before the folder is set back.
    TfrmImageProvider withoutTheme;
    QCOMPARE(TfrmImageProvider::Instance(), &withoutTheme);
    for (const TImageList* list : {&withoutTheme.ilButtons128, &withoutTheme.ilButtons64}) {
      QCOMPARE(list->Count(),
               list == &withoutTheme.ilButtons128 ? kLargeNames.size() : kSmallNames.size());
      for (int i = 0; i < list->Count(); ++i)
        QVERIFY2(SymbolCoverage(list->Frame(i, 0)) > 0.02, qPrintable(list->Name(i)));
    }
    // The drawn pictures, for a person to look at.
    const QString folder = qEnvironmentVariable("VELMORA_SHOTS");
    const TImageList& large = withoutTheme.ilButtons128;
    if (!folder.isEmpty())
      for (int i = 0; i < large.Count(); ++i)
        large.Frame(i, 0).save(QDir(folder).filePath(QStringLiteral("drawn-%1.png").arg(i)));
  }
  ThemeIcons::SetThemeFolder(QString());
}

QTEST_MAIN(TestPictureLists)
#include "tst_picturelists.moc"
