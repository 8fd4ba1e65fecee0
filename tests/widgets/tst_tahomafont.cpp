/*
 * Tests the Tahoma font helpers in two situations. With no font files reachable, registration
 * fails and the family falls back to the system's general font while the requested pixel size is
 * kept. With the Wine font files present, registration succeeds, can be repeated, and each data
 * row's size and weight resolves to real Tahoma. Each test skips itself when the machine cannot
 * show its case.
 */
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QtTest>

#include "tahomafont.h"

class TestTahomaFont : public QObject {
  Q_OBJECT

 private slots:
  void withoutTheFontFilesTheDefaultSansIsUsed();
  void registeredTahomaServesEveryHeight_data();
  void registeredTahomaServesEveryHeight();
};

void TestTahomaFont::withoutTheFontFilesTheDefaultSansIsUsed() {
  // A system-wide Tahoma would be found anyway, so the fallback could not be observed.
  if (QFontDatabase::families().contains(QStringLiteral("Tahoma")))
    QSKIP("Tahoma is installed system-wide on this machine");
  QVERIFY(!RegisterTahomaFonts({QStringLiteral("/nonexistent/fonts")}));
  QCOMPARE(TahomaFamily(), QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
  QCOMPARE(TahomaFont(21, false).pixelSize(), 21);
}

void TestTahomaFont::registeredTahomaServesEveryHeight_data() {
  QTest::addColumn<int>("pixelSize");
  QTest::addColumn<bool>("bold");
  // Each row is one height and weight; the test function runs once per row.
  QTest::newRow("labels 21") << 21 << false;
  QTest::newRow("captions 43 bold") << 43 << true;
  QTest::newRow("read-out 85") << 85 << false;
}

void TestTahomaFont::registeredTahomaServesEveryHeight() {
  QFETCH(int, pixelSize);
  QFETCH(bool, bold);
  if (!QFileInfo::exists(QStringLiteral("/usr/share/wine/fonts/tahoma.ttf")))
    QSKIP("fonts-wine is not installed");
  QVERIFY(RegisterTahomaFonts());
  QVERIFY(RegisterTahomaFonts());  // a second call registers nothing twice
  const QFont font = TahomaFont(pixelSize, bold);
  QCOMPARE(font.family(), QStringLiteral("Tahoma"));
  QCOMPARE(font.pixelSize(), pixelSize);
  QCOMPARE(font.bold(), bold);
  // QFontInfo reports the font actually matched, not just the one requested, so this proves the
  // registered file is in use.
  const QFontInfo resolved(font);
  QCOMPARE(resolved.family(), QStringLiteral("Tahoma"));
  QCOMPARE(resolved.bold(), bold);
}

QTEST_MAIN(TestTahomaFont)
#include "tst_tahomafont.moc"
