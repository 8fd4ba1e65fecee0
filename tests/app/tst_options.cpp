// The Options screen as the operator uses it: a chosen skin is in force at
// once with its offsets at 0, colour sliders apply on release, the blend
// slider while it moves, the check boxes show and hide buttons at once, and
// the Close command keeps everything for the next start.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTest>

#include "frmoptions.h"
#include "frmspindlesetup.h"
#include "inifile.h"
#include "panelfixture.h"
#include "picturebutton.h"
#include "skinlayer.h"
#include "trackbar.h"

// Qt Test runs each private slot below as one test case, and each slot ending in _data supplies
// the rows under which its namesake is run once per row.
class TestOptions : public QObject {
  Q_OBJECT

 private slots:
  void opensBesideTheReadoutWithTheSettingsInForce();
  void anotherSkinResetsTheOffsetsAndSliders();
  void colourSliderAppliesOnReleaseOnly_data();
  void colourSliderAppliesOnReleaseOnly();
  void blendSliderAppliesWhileItMoves_data();
  void blendSliderAppliesWhileItMoves();
  void storedValuesAtTheFirstOpening_data();
  void storedValuesAtTheFirstOpening();
  void checkBoxesActAtOnceAndAreKept_data();
  void checkBoxesActAtOnceAndAreKept();
  void nextStartKeepsTheChoices();
  void skinsFolderIsOffered();
};

namespace {

// Opens the Options screen with the main screen's Options button; inside,
// runs what the operator does, then touches Close.
void WithOptions(TPanelFixture& panel, const std::function<void(TfrmOptions*)>& operate) {
  AnswerNextModal([&](QWidget* window) {
    auto* options = dynamic_cast<TfrmOptions*>(window);
    QVERIFY(options);
    operate(options);
    // Close is touched only after operate has returned, so every check inside operate sees the
    // screen still open.
    QTest::mouseClick(options->btnClose, Qt::LeftButton);
  });
  panel.Main->btnOptionsClick();
}

// Scans the slider pixel by pixel from the left and returns the first x whose value reaches the
// wanted one, at half height; if no pixel reaches it, the last pixel is used, so a value above the
// range lands at the right end.
QPoint AtValue(TTrackBar* slider, int value) {
  for (int x = 0; x < slider->width(); ++x)
    if (slider->ValueAt(x) >= value) return QPoint(x, slider->height() / 2);
  return QPoint(slider->width() - 1, slider->height() / 2);
}

// A finger put on the slider and moved to value, not lifted.
void Drag(TTrackBar* slider, int value) {
  // The press is made where the value is 0 and the move ends at the target, so the drag always
  // starts from the left end whatever the slider held before.
  QTest::mousePress(slider, Qt::LeftButton, {}, AtValue(slider, 0));
  QTest::mouseMove(slider, AtValue(slider, value));
}

void Lift(TTrackBar* slider) {
  // Releasing at the pixel of the current value lets the lift end the press without moving the
  // slider to another value.
  QTest::mouseRelease(slider, Qt::LeftButton, {}, AtValue(slider, slider->value()));
}

// A file that cannot be opened gives an empty array, so a fixture built from it starts with no
// stored settings.
QByteArray ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

// Stored values must appear on the screen when it opens, and opening and closing it must not
// change what is in force.
void TestOptions::opensBesideTheReadoutWithTheSettingsInForce() {
  TPanelFixture panel(
      "[Main]\r\nTheme=MetroUI (internal)\r\nHUEOffset=40\r\nBrightness=20\r\n"
      "Saturation=30\r\nStatusBlend=200\r\nMistEnabled=0\r\n"
      "[Spindle]\r\nSpindleCCWManual=0\r\n");
  TfrmMain* main = panel.Main;
  bool seen = false;
  WithOptions(panel, [&](TfrmOptions* options) {
    seen = true;
    // With x 681 and width 599, the screen's right edge falls at x 1280.
    QCOMPARE(options->geometry(), QRect(681, 0, 599, 800));
    QVERIFY(options->isModal());
    // Loading must already be cleared by the time the operator can act on the screen.
    QVERIFY(!options->Loading);
    QCOMPARE(options->lblCaption->text(), QStringLiteral("Controller options"));
    QCOMPARE(options->tbStatusBlend->value(), 200);
    QCOMPARE(options->tbBrightness->value(), 20);
    QCOMPARE(options->tbHUEOffset->value(), 40);
    QCOMPARE(options->tbSaturation->value(), 30);
    QVERIFY(!options->chkMist->isChecked());
    // FloodEnabled and SpindleCWManual are missing from the ini, so these boxes show ticked.
    QVERIFY(options->chkFlood->isChecked());
    QVERIFY(options->chkSpindleCW->isChecked());
    QVERIFY(!options->chkSpindleCCW->isChecked());
    QCOMPARE(options->sknslctr1->currentText(), QStringLiteral("MetroUI (internal)"));
    // The fixture's folder has no skins folder, so the selector holds only the built-in skins.
    QCOMPARE(options->sknslctr1->count(), TSkinLayer::BuiltInSkins().size());
    // The close button keeps to the bottom-right corner of the panel.
    QCOMPARE(options->btnClose->geometry(),
             QRect(options->width() - 90, options->height() - 95, 81, 81));
  });
  QVERIFY(seen);
  // Opening changed nothing.
  QCOMPARE(TSkinLayer::Instance().HueOffset(), 40);
  QCOMPARE(main->StatusBlend, 200);
  // MistEnabled=0 keeps the main screen's Mist button hidden, and SpindleCCWManual=0 keeps the
  // spindle panel's CCW button disabled.
  QVERIFY(main->btnMist->isHidden());
  QVERIFY(!main->frmSpindleSetup->btnCCW->isEnabled());
  QVERIFY(!main->frmOptions->isVisible());
}

// The stored offsets of 40, 20 and 30 must all drop to 0 once another skin is chosen.
void TestOptions::anotherSkinResetsTheOffsetsAndSliders() {
  TPanelFixture panel("[Main]\r\nHUEOffset=40\r\nBrightness=20\r\nSaturation=30\r\n");
  TSkinLayer& skin = TSkinLayer::Instance();
  QColor windowBefore;
  WithOptions(panel, [&](TfrmOptions* options) {
    const int graphite = options->sknslctr1->findText(QStringLiteral("Graphite (internal)"));
    QVERIFY(graphite >= 0);
    // Taken after the screen is open but before the skin is chosen, so the inequality check below
    // shows that the choice itself changed the main screen.
    windowBefore = panel.Main->palette().color(QPalette::Window);
    // Emitting activated reaches the handler the way an operator's pick would; the emit itself
    // does not change the combo box's current index.
    emit options->sknslctr1->activated(graphite);
    QCOMPARE(skin.SkinName(), QStringLiteral("Graphite (internal)"));
    QCOMPARE(skin.Brightness(), 0);
    QCOMPARE(skin.HueOffset(), 0);
    QCOMPARE(skin.Saturation(), 0);
    QCOMPARE(options->tbBrightness->value(), 0);
    QCOMPARE(options->tbHUEOffset->value(), 0);
    QCOMPARE(options->tbSaturation->value(), 0);
    // In force at once, on the panel under the Options screen as well.
    QCOMPARE(options->palette().color(QPalette::Window), skin.Colors().window);
    QCOMPARE(panel.Main->palette().color(QPalette::Window), skin.Colors().window);
    QVERIFY(panel.Main->palette().color(QPalette::Window) != windowBefore);
  });
  // Button1Click writes the ini, which must then hold the new theme and a hue offset of 0 rather
  // than 40.
  panel.Main->Button1Click();
  const TIniFile ini(panel.IniPath());
  QCOMPARE(ini.ReadString("Main", "Theme", {}), QStringLiteral("Graphite (internal)"));
  QCOMPARE(ini.ReadString("Main", "HUEOffset", {}), QStringLiteral("0"));
}

// Three rows drag each colour slider by finger, and one moves the hue slider with the arrow key.
void TestOptions::colourSliderAppliesOnReleaseOnly_data() {
  QTest::addColumn<QString>("slider");
  QTest::addColumn<bool>("byKey");
  QTest::newRow("brightness by finger") << "tbBrightness" << false;
  QTest::newRow("hue by finger") << "tbHUEOffset" << false;
  QTest::newRow("saturation by finger") << "tbSaturation" << false;
  QTest::newRow("hue by arrow key") << "tbHUEOffset" << true;
}

// Moving a colour slider changes nothing; lifting the finger (or letting the
// arrow key go) applies all three sliders as one change.
void TestOptions::colourSliderAppliesOnReleaseOnly() {
  QFETCH(QString, slider);
  QFETCH(bool, byKey);
  TPanelFixture panel;
  TSkinLayer& skin = TSkinLayer::Instance();
  const QColor highlight = skin.Colors().highlight;
  int changes = 0;
  WithOptions(panel, [&](TfrmOptions* options) {
    auto* moved = options->findChild<TTrackBar*>(slider);
    QVERIFY(moved);
    // The previous handler is kept and called from the wrapper, so counting changes does not stop
    // the panel reacting to them.
    auto countChanges = skin.OnSkinChanged;
    skin.OnSkinChanged = [&] {
      ++changes;
      countChanges();
    };
    if (byKey) {
      moved->setFocus();
      // Starting from 0, nine presses must reach 90, so each press moves the slider by 10.
      for (int i = 0; i < 9; ++i) QTest::keyPress(moved, Qt::Key_Right);
    } else {
      Drag(moved, 90);
    }
    QCOMPARE(moved->value(), 90);
    // All three offsets start at 0 in a default fixture, so a sum of 0 means nothing has been
    // applied while the slider is still held.
    QCOMPARE(skin.Brightness() + skin.HueOffset() + skin.Saturation(), 0);
    QCOMPARE(changes, 0);
    if (byKey)
      QTest::keyRelease(moved, Qt::Key_Right);
    else
      Lift(moved);
    // Exactly one change for the release, and that single change carries all three slider values.
    QCOMPARE(changes, 1);
    QCOMPARE(skin.Brightness(), options->tbBrightness->value());
    QCOMPARE(skin.HueOffset(), options->tbHUEOffset->value());
    QCOMPARE(skin.Saturation(), options->tbSaturation->value());
    // Only the moved slider left 0, so the sum is its 90.
    QCOMPARE(skin.Brightness() + skin.HueOffset() + skin.Saturation(), 90);
    QVERIFY(skin.Colors().highlight != highlight);
    QCOMPARE(qApp->palette().color(QPalette::Highlight), skin.Colors().highlight);
  });
}

// The label shows the blend as a percentage of 255: 128 * 100 / 255 is about 50.2, shown as 50%,
// and 255 gives 100%.
void TestOptions::blendSliderAppliesWhileItMoves_data() {
  QTest::addColumn<int>("value");
  QTest::addColumn<QString>("label");
  QTest::newRow("0") << 0 << "Blend status image (0%)";
  QTest::newRow("128") << 128 << "Blend status image (50%)";
  QTest::newRow("255") << 255 << "Blend status image (100%)";
}

void TestOptions::blendSliderAppliesWhileItMoves() {
  QFETCH(int, value);
  QFETCH(QString, label);
  TPanelFixture panel;
  WithOptions(panel, [&](TfrmOptions* options) {
    // Only pressed and moved, not lifted, so the checks below see the state while the slider
    // moves.
    Drag(options->tbStatusBlend, value);
    QCOMPARE(options->tbStatusBlend->value(), value);
    // Not lifted yet: the state picture already has the new opacity.
    QCOMPARE(panel.Main->StatusBlend, value);
    QCOMPARE(options->lblStatusBlend->text(), label);
    // The whole text stands left of the slider.
    const QLabel* blend = options->lblStatusBlend;
    // The label must end before the slider begins.
    QVERIFY(blend->geometry().right() < options->tbStatusBlend->x());
    // Word-wraps the text within the label's width, with a tall 1000-pixel box so height does not
    // limit it; the measured size must fit the label, so no part of the text is cut off.
    const QRect needed = blend->fontMetrics().boundingRect(QRect(0, 0, blend->width(), 1000),
                                                           Qt::TextWordWrap, blend->text());
    QVERIFY(needed.width() <= blend->width() && needed.height() <= blend->height());
    // Lifting ends the press, so the screen closes with no drag still open.
    Lift(options->tbStatusBlend);
  });
  panel.Main->Button1Click();
  // The default of -1 would expose a key that was never written.
  QCOMPARE(TIniFile(panel.IniPath()).ReadInteger("Main", "StatusBlend", -1), value);
}

// The 50 rows keep the label's design text, which here equals its object name, because the slider
// already stands at 50 and no change handler runs; the 128 row does update the label.
void TestOptions::storedValuesAtTheFirstOpening_data() {
  QTest::addColumn<QByteArray>("ini");
  QTest::addColumn<QString>("blendLabel");
  QTest::addColumn<int>("hueSlider");
  QTest::addColumn<int>("hueInForce");
  QTest::newRow("blend 50 as the slider stands")
      << QByteArray("[Main]\r\nStatusBlend=50\r\n") << "lblStatusBlend" << 0 << 0;
  QTest::newRow("blend 128") << QByteArray("[Main]\r\nStatusBlend=128\r\n")
                             << "Blend status image (50%)" << 0 << 0;
  QTest::newRow("hue above 255") << QByteArray("[Main]\r\nStatusBlend=50\r\nHUEOffset=300\r\n")
                                 << "lblStatusBlend" << 255 << 300;
}

// A slider at the value it is given runs no change handler; a value above
// 255 shows 255 while the layer keeps the stored offset.
void TestOptions::storedValuesAtTheFirstOpening() {
  QFETCH(QByteArray, ini);
  QFETCH(QString, blendLabel);
  QFETCH(int, hueSlider);
  QFETCH(int, hueInForce);
  // The fixture starts from the row's ini text.
  TPanelFixture panel(ini);
  WithOptions(panel, [&](TfrmOptions* options) {
    QCOMPARE(options->lblStatusBlend->text(), blendLabel);
    QCOMPARE(options->tbHUEOffset->value(), hueSlider);
    QCOMPARE(TSkinLayer::Instance().HueOffset(), hueInForce);
  });
  panel.Main->Button1Click();
  // Closing stores the offset in force, 300, not the 255 the slider shows.
  QCOMPARE(TIniFile(panel.IniPath()).ReadInteger("Main", "HUEOffset", -1), hueInForce);
}

// Each row names the check box, its text, the button it controls, and the ini section and key it
// is stored under.
void TestOptions::checkBoxesActAtOnceAndAreKept_data() {
  QTest::addColumn<QString>("box");
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("control");
  QTest::addColumn<QString>("section");
  QTest::addColumn<QString>("key");
  QTest::newRow("flood") << "chkFlood"
                         << "Flood enabled"
                         << "btnFlood"
                         << "Main"
                         << "FloodEnabled";
  QTest::newRow("mist") << "chkMist"
                        << "Mist enabled"
                        << "btnMist"
                        << "Main"
                        << "MistEnabled";
  QTest::newRow("kill alarm") << "chkKillAlarm"
                              << "Kill Alarm enabled"
                              << "btnKillAlarm"
                              << "Main"
                              << "KillAlarmEnabled";
  QTest::newRow("soft reset") << "chkSoftReset"
                              << "Soft Reset enabled"
                              << "btnSoftReset"
                              << "Main"
                              << "SoftResetEnabled";
  // Boxes of the Spindle section act on the spindle panel's buttons, which are disabled rather
  // than hidden.
  QTest::newRow("spindle CW") << "chkSpindleCW"
                              << "Spindle CW manual"
                              << "btnCW"
                              << "Spindle"
                              << "SpindleCWManual";
  QTest::newRow("spindle CCW") << "chkSpindleCCW"
                               << "Spindle CCW manual"
                               << "btnCCW"
                               << "Spindle"
                               << "SpindleCCWManual";
}

// Unticking a box hides the main screen's button (or disables the spindle
// panel's) at once, leaves the others as they are, and the Close command
// stores "0"; ticking it again brings it back.
void TestOptions::checkBoxesActAtOnceAndAreKept() {
  QFETCH(QString, box);
  QFETCH(QString, text);
  QFETCH(QString, control);
  QFETCH(QString, section);
  QFETCH(QString, key);
  TPanelFixture panel;
  TfrmMain* main = panel.Main;
  auto* button = main->findChild<TPictureButton*>(control);
  QVERIFY(button);
  const bool onSpindlePanel = section == QLatin1String("Spindle");
  // Whether the button is offered to the operator: enabled for a spindle panel button, not hidden
  // for a main screen button.
  auto offered = [&] { return onSpindlePanel ? button->isEnabled() : !button->isHidden(); };
  // All six controlled buttons are listed; the one under test is skipped in the loop below, so
  // each row proves that the other five are untouched.
  const QList<TPictureButton*> others{main->btnFlood,
                                      main->btnMist,
                                      main->btnKillAlarm,
                                      main->btnSoftReset,
                                      main->frmSpindleSetup->btnCW,
                                      main->frmSpindleSetup->btnCCW};

  WithOptions(panel, [&](TfrmOptions* options) {
    auto* check = options->findChild<QCheckBox*>(box);
    QVERIFY(check);
    QCOMPARE(check->text(), text);
    QVERIFY(check->isChecked());
    // Clicking at the box's centre unticks it, and the change must take effect while the screen is
    // still open.
    QTest::mouseClick(check, Qt::LeftButton, {}, check->rect().center());
    QVERIFY(!check->isChecked());
    QVERIFY(!offered());
    // The key in the failure message shows which row failed.
    for (TPictureButton* other : others)
      if (other != button) QVERIFY2(!other->isHidden() && other->isEnabled(), qPrintable(key));
  });
  main->Button1Click();
  // An unticked box is stored as the text "0".
  QCOMPARE(TIniFile(panel.IniPath()).ReadString(section, key, {}), QStringLiteral("0"));

  // A second fixture built from the written ini acts as the next start.
  TPanelFixture again(ReadFile(panel.IniPath()));
  // Looked up again because the earlier pointer belongs to the first fixture's main screen.
  button = again.Main->findChild<TPictureButton*>(control);
  QVERIFY(!(onSpindlePanel ? button->isEnabled() : !button->isHidden()));
  WithOptions(again, [&](TfrmOptions* options) {
    auto* check = options->findChild<QCheckBox*>(box);
    QVERIFY(!check->isChecked());
    // Ticking the box again must bring the button back at once, before Close.
    check->click();
  });
  QVERIFY(onSpindlePanel ? button->isEnabled() : !button->isHidden());
}

// The first panel lives in its own scope, so it is destroyed and only the ini text it wrote
// reaches the next start.
void TestOptions::nextStartKeepsTheChoices() {
  QByteArray kept;
  {
    TPanelFixture panel;
    WithOptions(panel, [&](TfrmOptions* options) {
      emit options->sknslctr1->activated(
          options->sknslctr1->findText(QStringLiteral("Blue Shadows (internal)")));
      // The saturation is set after the skin, because choosing a skin puts all the offsets back to
      // 0.
      Drag(options->tbSaturation, 60);
      Lift(options->tbSaturation);
      Drag(options->tbStatusBlend, 100);
      Lift(options->tbStatusBlend);
    });
    panel.Main->Button1Click();
    kept = ReadFile(panel.IniPath());
  }
  // TSkinLayer is one shared instance, so the skin name is cleared here; this way the checks below
  // can only pass if the next start reads it from the ini.
  TSkinLayer::Instance().SetSkinName(QString());
  TPanelFixture next(kept);
  const TSkinLayer& skin = TSkinLayer::Instance();
  QCOMPARE(skin.SkinName(), QStringLiteral("Blue Shadows (internal)"));
  QCOMPARE(skin.Saturation(), 60);
  // The hue stays 0, reset by the skin choice and never moved afterwards.
  QCOMPARE(skin.HueOffset(), 0);
  QCOMPARE(next.Main->StatusBlend, 100);
  QCOMPARE(qApp->palette().color(QPalette::Window), skin.Colors().window);
}

// Skin files in a skins folder are listed after the built-in skins, each under its file name
// without the .ini extension.
void TestOptions::skinsFolderIsOffered() {
  TPanelFixture panel;
  // mkdir fails if the folder already exists, so the fixture's folder must start without one.
  QVERIFY(QDir(panel.Folder.path()).mkdir(QStringLiteral("skins")));
  QFile file(panel.Folder.filePath(QStringLiteral("skins/Night shift.ini")));
  QVERIFY(file.open(QIODevice::WriteOnly));
  // Only the window colours are given; the check below looks only at Window, read as 0x10, 0x14,
  // 0x18.
  file.write("[Skin]\r\nWindow=#101418\r\nWindowText=#f0f0f0\r\n");
  file.close();
  WithOptions(panel, [&](TfrmOptions* options) {
    const QStringList builtIn = TSkinLayer::BuiltInSkins();
    QCOMPARE(options->sknslctr1->count(), builtIn.size() + 1);
    for (int row = 0; row < builtIn.size(); ++row)
      QCOMPARE(options->sknslctr1->itemText(row), builtIn[row]);
    QCOMPARE(options->sknslctr1->itemText(builtIn.size()), QStringLiteral("Night shift"));
    // The row right after the built-in skins is the one from the file.
    emit options->sknslctr1->activated(builtIn.size());
    QCOMPARE(TSkinLayer::Instance().SkinName(), QStringLiteral("Night shift"));
    QCOMPARE(options->palette().color(QPalette::Window), QColor(0x10, 0x14, 0x18));
  });
}

// QTEST_MAIN creates the application and runs every test slot; the moc include is needed because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestOptions)
#include "tst_options.moc"
