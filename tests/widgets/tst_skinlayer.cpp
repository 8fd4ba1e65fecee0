/*
 * Exercises TSkinLayer and the colour helpers beside it: choosing skins by name (built in or from
 * a folder of .ini files), falling back to the default skin, the order of the OnSkinChanging and
 * OnSkinChanged callbacks, and how the brightness, hue and saturation offsets reshape the palette
 * and style sheet through ShiftColor. Most slots make their own TSkinLayer.
 * instanceRestylesTheApplication instead uses the shared Instance(), which pushes its palette and
 * style sheet onto the application. The contrast slots use ContrastRatio to hold every built-in
 * skin to 4.5 : 1 for text and warning red.
 */
#include <QApplication>
#include <QtTest>

#include "colourcontrast.h"
#include "skinlayer.h"

class TestSkinLayer : public QObject {
  Q_OBJECT

 private slots:
  void builtInSkinsAreOffered();
  void emptyOrUnknownThemeGivesTheDefault_data();
  void emptyOrUnknownThemeGivesTheDefault();
  void namesMatchWithoutRegardToCase();
  void changingTheSkinResetsTheOffsetsFirst();
  void choosingTheSameSkinChangesNothing();
  void shiftColour_data();
  void shiftColour();
  void offsetsChangeThePaletteAndStyleSheet();
  void skinFromTheSkinsFolder();
  void namesTheConfigurationCannotKeepAreNotOffered();
  void instanceRestylesTheApplication();
  void contrastRatio_data();
  void contrastRatio();
  void warningRedReadsOnEverySkin_data();
  void warningRedReadsOnEverySkin();
  void textReadsWhateverTheOffsets_data();
  void textReadsWhateverTheOffsets();
  void builtInSkinsLookDifferent();
};

void TestSkinLayer::builtInSkinsAreOffered() {
  const QStringList names = TSkinLayer::BuiltInSkins();
  for (const char* name :
       {"Graphite (internal)", "Clean card (internal)", "Blue Shadows (internal)",
        "Beijing Ext (internal)", "MetroUI (internal)", "Material Paper (internal)",
        "iOS4 (internal)", "Snow Leopard (internal)"})
    QVERIFY2(names.contains(QLatin1String(name)), name);
  TSkinLayer layer;
  // A fresh layer starts on Beijing Ext, and with no skins folder it offers only the built-in
  // skins.
  QCOMPARE(layer.SkinName(), QStringLiteral("Beijing Ext (internal)"));
  QCOMPARE(layer.SkinNames(), names);  // no skins folder set
}

void TestSkinLayer::emptyOrUnknownThemeGivesTheDefault_data() {
  QTest::addColumn<QString>("theme");
  QTest::newRow("empty") << QString();
  QTest::newRow("blank") << QStringLiteral("   ");
  QTest::newRow("unknown") << QStringLiteral("No such skin");
  QTest::newRow("path outside the skins folder") << QStringLiteral("../../etc/passwd");
}

void TestSkinLayer::emptyOrUnknownThemeGivesTheDefault() {
  QFETCH(QString, theme);
  TSkinLayer layer;
  layer.SetSkinName(QStringLiteral("MetroUI (internal)"));
  // Switching to MetroUI first makes the fallback visible as a change of window colour.
  const QPalette metro = layer.Palette();
  layer.SetSkinName(theme);
  // Blank, unknown and relative-path names all fall back to DefaultSkin(), giving the same window
  // colour as a fresh layer.
  QCOMPARE(layer.SkinName(), TSkinLayer::DefaultSkin());
  QVERIFY(layer.Palette().color(QPalette::Window) != metro.color(QPalette::Window));
  QCOMPARE(layer.Palette().color(QPalette::Window), TSkinLayer().Palette().color(QPalette::Window));
}

void TestSkinLayer::namesMatchWithoutRegardToCase() {
  TSkinLayer layer;
  layer.SetSkinName(QStringLiteral("snow leopard (INTERNAL)"));
  // Matching ignores case, but SkinName() reports the skin's own spelling.
  QCOMPARE(layer.SkinName(), QStringLiteral("Snow Leopard (internal)"));
}

void TestSkinLayer::changingTheSkinResetsTheOffsetsFirst() {
  TSkinLayer layer;
  layer.SetColors(40, 120, 60);
  QString nameDuringChange;
  int offsetsDuringChange = -1, changes = 0;
  // OnSkinChanging runs while the old name is still in force but after the offsets have been
  // zeroed, so the sum seen there is 0 rather than 40 + 120 + 60 = 220.
  layer.OnSkinChanging = [&] {
    nameDuringChange = layer.SkinName();
    offsetsDuringChange = layer.Brightness() + layer.HueOffset() + layer.Saturation();
  };
  layer.OnSkinChanged = [&] { ++changes; };
  layer.SetSkinName(QStringLiteral("Graphite (internal)"));
  QCOMPARE(nameDuringChange, QStringLiteral("Beijing Ext (internal)"));  // not yet in force
  QCOMPARE(offsetsDuringChange, 0);
  QCOMPARE(layer.SkinName(), QStringLiteral("Graphite (internal)"));
  QCOMPARE(layer.Brightness(), 0);
  QCOMPARE(layer.HueOffset(), 0);
  QCOMPARE(layer.Saturation(), 0);
  QCOMPARE(changes, 1);
}

void TestSkinLayer::choosingTheSameSkinChangesNothing() {
  TSkinLayer layer;
  layer.SetColors(10, 20, 30);
  bool changing = false;
  layer.OnSkinChanging = [&] { changing = true; };
  // Choosing the skin already in force does nothing: no callback runs, and the offsets set before,
  // here hue 20, remain.
  layer.SetSkinName(TSkinLayer::DefaultSkin());
  QVERIFY(!changing);
  QCOMPARE(layer.HueOffset(), 20);
}

void TestSkinLayer::shiftColour_data() {
  QTest::addColumn<QColor>("colour");
  QTest::addColumn<int>("hue");
  QTest::addColumn<int>("saturation");
  QTest::addColumn<int>("brightness");
  QTest::addColumn<QColor>("expected");
  QTest::newRow("no offsets") << QColor(200, 70, 44) << 0 << 0 << 0 << QColor(200, 70, 44);
  // The offset columns are hue, saturation and brightness. Hue wraps modulo 360, so 300 + 120 =
  // 420 gives 60 and 10 + 3610 = 3620 gives 20; saturation 200 + 255 clamps at 255; value 100 + 50
  // gives 150.
  QTest::newRow("red turned to green")
      << QColor::fromHsv(0, 200, 200) << 120 << 0 << 0 << QColor::fromHsv(120, 200, 200);
  QTest::newRow("hue wraps past 360")
      << QColor::fromHsv(300, 200, 200) << 120 << 0 << 0 << QColor::fromHsv(60, 200, 200);
  QTest::newRow("hue offset far beyond a turn")
      << QColor::fromHsv(10, 200, 200) << 3610 << 0 << 0 << QColor::fromHsv(20, 200, 200);
  QTest::newRow("saturation clamped")
      << QColor::fromHsv(200, 200, 100) << 0 << 255 << 0 << QColor::fromHsv(200, 255, 100);
  QTest::newRow("brightness raised")
      << QColor::fromHsv(200, 100, 100) << 0 << 0 << 50 << QColor::fromHsv(200, 100, 150);
  // A grey has no hue, so neither the hue offset nor the saturation offset colours it; only
  // brightness applies, 45 + 30 = 75 on every channel.
  QTest::newRow("grey keeps no hue")
      << QColor(45, 45, 45) << 120 << 200 << 30 << QColor(75, 75, 75);
  // Adding INT_MAX to the value must clamp at 255 without overflowing, leaving hue and saturation
  // as they were.
  QTest::newRow("huge offsets stay in range")
      << QColor(10, 20, 30) << 0 << 0 << 2147483647
      << QColor::fromHsv(QColor(10, 20, 30).hsvHue(), QColor(10, 20, 30).hsvSaturation(), 255);
}

void TestSkinLayer::shiftColour() {
  QFETCH(QColor, colour);
  QFETCH(int, hue);
  QFETCH(int, saturation);
  QFETCH(int, brightness);
  QFETCH(QColor, expected);
  // Colours are compared as #rrggbb names, so alpha and QColor's internal precision do not matter.
  QCOMPARE(ShiftColor(colour, hue, saturation, brightness).name(), expected.toRgb().name());
}

void TestSkinLayer::offsetsChangeThePaletteAndStyleSheet() {
  TSkinLayer layer;
  const QPalette before = layer.Palette();
  const QString sheetBefore = layer.StyleSheet();
  const QColor highlight = before.color(QPalette::Highlight);

  // SetColors takes brightness, hue and saturation, in that order.
  layer.SetColors(50, 120, 0);
  QCOMPARE(layer.Brightness(), 50);
  QCOMPARE(layer.HueOffset(), 120);
  QCOMPARE(layer.Saturation(), 0);
  const QPalette after = layer.Palette();
  // The window's value rises by exactly 50, and the highlight's hue turns by 120 modulo 360.
  QCOMPARE(after.color(QPalette::Window).value(), before.color(QPalette::Window).value() + 50);
  QCOMPARE(after.color(QPalette::Highlight).hsvHue(), (highlight.hsvHue() + 120) % 360);
  QVERIFY(layer.StyleSheet() != sheetBefore);
  // The style sheet is rebuilt from the shifted colours, since it contains the new highlight's
  // name.
  QVERIFY(layer.StyleSheet().contains(after.color(QPalette::Highlight).name()));

  layer.SetColors(0, 0, 0);
  // Offsets of zero give back the unshifted colours.
  QCOMPARE(layer.Palette().color(QPalette::Window), before.color(QPalette::Window));
}

void TestSkinLayer::skinFromTheSkinsFolder() {
  QTemporaryDir folder;
  QVERIFY(folder.isValid());
  QFile file(folder.filePath(QStringLiteral("Shop floor.ini")));
  QVERIFY(file.open(QIODevice::WriteOnly));
  // The file probes the parser's tolerance: a ';' comment line, a trailing ';' comment after a
  // value, a key in another case with spaces around '=', and a value that is not a colour.
  file.write(
      "[Skin]\n; a comment\nWindow=#102030   ; the background\nHIGHLIGHT = #00ff00\n"
      "Text=not a colour\n");
  file.close();

  TSkinLayer layer;
  // The skin takes the file's base name, is found case-insensitively and is listed after the
  // built-in skins; Apply also sets the offsets, and the 30 given first shows up as the hue
  // offset.
  layer.Apply(QStringLiteral("shop floor"), 30, 0, 0, folder.path());
  QCOMPARE(layer.SkinNames().last(), QStringLiteral("Shop floor"));
  QCOMPARE(layer.SkinName(), QStringLiteral("Shop floor"));
  QCOMPARE(layer.HueOffset(), 30);
  // Zeroing the offsets lets the file's colours be compared as written.
  layer.SetColors(0, 0, 0);
  QCOMPARE(layer.Palette().color(QPalette::Window), QColor(0x10, 0x20, 0x30));
  QCOMPARE(layer.Palette().color(QPalette::Highlight), QColor(0, 255, 0));
  // Keys the file lacks or spoils come from the default skin.
  QCOMPARE(layer.Palette().color(QPalette::Text), TSkinLayer().Palette().color(QPalette::Text));
}

// [Main] Theme keeps the chosen name as one trimmed value; a name it cannot
// keep would, once chosen, stop the panel's settings from being written.
void TestSkinLayer::namesTheConfigurationCannotKeepAreNotOffered() {
  QTemporaryDir folder;
  // Names with a line feed, a carriage return, a tab, or a leading or trailing space are left out;
  // a ';' inside a name is kept.
  for (const char* name : {"Night\nshift.ini", "Cold\rroom.ini", "Tab\there.ini", " Padded.ini",
                           "Late .ini", "Fine.ini", "Also fine; really.ini"}) {
    QFile file(folder.filePath(QString::fromUtf8(name)));
    QVERIFY2(file.open(QIODevice::WriteOnly), name);
    file.write("[Skin]\nWindow=#102030\n");
  }
  TSkinLayer layer;
  layer.SetSkinsFolder(folder.path());
  QCOMPARE(layer.FolderSkins(), QStringList({"Also fine; really", "Fine"}));
  // An excluded name given directly falls back to the default skin, like an unknown one.
  layer.SetSkinName(QStringLiteral("Night\nshift"));
  QCOMPARE(layer.SkinName(), TSkinLayer::DefaultSkin());
}

void TestSkinLayer::instanceRestylesTheApplication() {
  TSkinLayer& layer = TSkinLayer::Instance();
  // The shared instance must have ApplyToApplication set: Apply copies its palette and style sheet
  // to qApp, and SetColors alone re-applies them. This changes the application's look for the rest
  // of the run.
  QVERIFY(layer.ApplyToApplication);
  layer.Apply(QStringLiteral("Material Paper (internal)"), 0, 0, 0, QString());
  QCOMPARE(qApp->palette().color(QPalette::Window), layer.Palette().color(QPalette::Window));
  QCOMPARE(qApp->styleSheet(), layer.StyleSheet());
  layer.SetColors(0, 180, 0);
  QCOMPARE(qApp->palette().color(QPalette::Highlight), layer.Palette().color(QPalette::Highlight));
}

// Known values of the WCAG 2 formula.
void TestSkinLayer::contrastRatio_data() {
  QTest::addColumn<QColor>("a");
  QTest::addColumn<QColor>("b");
  QTest::addColumn<double>("ratio");
  QTest::newRow("black on white") << QColor(Qt::black) << QColor(Qt::white) << 21.0;
  QTest::newRow("same colour") << QColor(120, 30, 200) << QColor(120, 30, 200) << 1.0;
  // #777 sits just under 4.5, so a 4.5 bar rejects grey #777 on white.
  QTest::newRow("#777 on white, just under 4.5")
      << QColor(0x77, 0x77, 0x77) << QColor(Qt::white) << 4.48;
  QTest::newRow("pure red on black") << QColor(Qt::red) << QColor(Qt::black) << 5.25;
}

void TestSkinLayer::contrastRatio() {
  QFETCH(QColor, a);
  QFETCH(QColor, b);
  QFETCH(double, ratio);
  QVERIFY2(qAbs(ContrastRatio(a, b) - ratio) < 0.01,
           qPrintable(QString::number(ContrastRatio(a, b))));
  // The ratio must not depend on the order of the arguments.
  QCOMPARE(ContrastRatio(a, b), ContrastRatio(b, a));
}

void TestSkinLayer::warningRedReadsOnEverySkin_data() {
  QTest::addColumn<QString>("skin");
  for (const QString& skin : TSkinLayer::BuiltInSkins()) QTest::newRow(qPrintable(skin)) << skin;
}

// Warnings read at 4.5 : 1 on the skin's windows and are plainly red: red
// hue, red well above green and blue.
void TestSkinLayer::warningRedReadsOnEverySkin() {
  QFETCH(QString, skin);
  TSkinLayer layer;
  layer.SetSkinName(skin);
  // WarningRedOn derives the red from the window colour alone.
  const QColor window = layer.Colors().window;
  const QColor red = WarningRedOn(window);
  QVERIFY2(ContrastRatio(red, window) >= 4.5, qPrintable(red.name()));
  // The hue must be 350..359 or 0..12, that is, red on either side of the point where hue wraps.
  QVERIFY2(red.hsvHue() <= 12 || red.hsvHue() >= 350, qPrintable(red.name()));
  QVERIFY2(red.red() >= 2 * red.green() && red.red() >= 2 * red.blue(), qPrintable(red.name()));
}

void TestSkinLayer::textReadsWhateverTheOffsets_data() {
  QTest::addColumn<QString>("skin");
  QTest::addColumn<int>("brightness");
  QTest::addColumn<int>("hue");
  QTest::addColumn<int>("saturation");
  for (const QString& skin : TSkinLayer::BuiltInSkins()) {
    QTest::addRow("%s, no offsets", qPrintable(skin)) << skin << 0 << 0 << 0;
    QTest::addRow("%s, brightness 255", qPrintable(skin)) << skin << 255 << 0 << 0;
    QTest::addRow("%s, brightness 120", qPrintable(skin)) << skin << 120 << 0 << 0;
    QTest::addRow("%s, hue 200 saturation 255", qPrintable(skin)) << skin << 0 << 200 << 255;
    QTest::addRow("%s, all three 130", qPrintable(skin)) << skin << 130 << 130 << 130;
    // Negative offsets, as a configuration file may hold them, must be handled as well as large
    // ones.
    QTest::addRow("%s, below 0 from a file", qPrintable(skin)) << skin << -400 << -30 << -400;
  }
}

// Each text colour of the skin reads at 4.5 : 1 on its own background (and on
// both ends of the button gradients) in every skin, whatever the offsets.
void TestSkinLayer::textReadsWhateverTheOffsets() {
  QFETCH(QString, skin);
  QFETCH(int, brightness);
  QFETCH(int, hue);
  QFETCH(int, saturation);
  TSkinLayer layer;
  layer.SetSkinName(skin);
  layer.SetColors(brightness, hue, saturation);
  const TSkinColors c = layer.Colors();
  // Each entry pairs a text colour with the ground it is drawn on, plus a label for the failure
  // message; ButtonLight and HighlightDark give the gradient ends.
  const struct {
    const char* pair;
    QColor text, ground;
  } pairs[] = {
      {"window text", c.windowText, c.window},
      {"field text", c.text, c.base},
      {"button text", c.buttonText, c.button},
      {"button text on its light end", c.buttonText, ButtonLight(c)},
      {"selected text", c.highlightedText, c.highlight},
      {"checked text on its dark end", c.highlightedText, HighlightDark(c)},
  };
  for (const auto& pair : pairs)
    QVERIFY2(ContrastRatio(pair.text, pair.ground) >= 4.5,
             qPrintable(QStringLiteral("%1: %2 on %3")
                            .arg(QLatin1String(pair.pair), pair.text.name(), pair.ground.name())));
  // The palette the windows get is made of these colours.
  QCOMPARE(layer.Palette().color(QPalette::ButtonText), c.buttonText);
}

// No two built-in skins share their window and highlight colours.
void TestSkinLayer::builtInSkinsLookDifferent() {
  QSet<QString> seen;
  for (const QString& skin : TSkinLayer::BuiltInSkins()) {
    TSkinLayer layer;
    layer.SetSkinName(skin);
    // A skin's look is keyed by its window and highlight names joined, such as "#102030#00ff00",
    // so two skins collide only if both colours match.
    const QString look = layer.Colors().window.name() + layer.Colors().highlight.name();
    QVERIFY2(!seen.contains(look), qPrintable(skin));
    seen.insert(look);
  }
}

QTEST_MAIN(TestSkinLayer)
#include "tst_skinlayer.moc"
