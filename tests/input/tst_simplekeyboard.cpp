// The on-screen keyboard built from layout files: layouts and keys a file
// gives, the kinds and texts keys report, switching by "Shift" and
// "Language", the Windows-1251 decoding, lines that break the format and a
// missing file.
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>

#include "answermodal.h"
#include "codepage1251.h"
#include "keyboardprobe.h"
#include "layoutline.h"
#include "simplekeyboard.h"

// Loads keyboard layouts from layout files the tests write into a temporary folder, and checks the
// panels and keys that result. It also checks the kind and text each key reports when tapped, how
// Shift and Language move between layouts, and what a missing file does. TKeyboardRig builds a
// host frame with a TSimpleKeyboard on it, sets the grid before loading, and records warnings and
// key reports as strings. Each report names the layout shown at the moment it is made. Key
// geometry is read back in grid cells by dividing pixel positions by the keyboard's cell size. The
// metatype declaration lets TKeyKind serve as a data column.
Q_DECLARE_METATYPE(TKeyKind)

class TestSimpleKeyboard : public QObject {
  Q_OBJECT

 private slots:
  void grid_data();
  void grid();
  void layouts_data();
  void layouts();
  void keyReports_data();
  void keyReports();
  void switching_data();
  void switching();
  void windows1251();
  void missingFile();
  void animatedChangeFades();
};

namespace {

// A keyboard on a host panel of the text dialog's size, loaded from a layout
// file written by the test (Windows-1251 bytes).
struct TKeyboardRig {
  // The defaults are the text keyboard: a 1073 by 417 host split into 11 columns and 5 rows.
  explicit TKeyboardRig(const QByteArray& fileBytes, QSize hostSize = QSize(1073, 417),
                        int columns = 11, int rows = 5)
      : Keyboard(&Host) {
    Host.resize(hostSize);
    Host.setFrameShape(QFrame::NoFrame);
    const QString path = Folder.filePath(QStringLiteral("layout.txt"));
    QFile file(path);
    // If the file cannot be written, LoadFromFile meets an empty or missing file instead.
    if (file.open(QIODevice::WriteOnly)) file.write(fileBytes);
    file.close();
    // Each warning is kept as one entry, so layouts can check that a file yields at most one.
    Keyboard.OnWarning = [this](const QString& text) { Warnings << text; };
    // Each report reads CurrentLayout when it is made, so after Shift or Language it names the
    // layout switched to.
    Keyboard.OnKey = [this](const QString& text, TKeyKind kind) {
      Reports << QStringLiteral("%1:%2@%3")
                     .arg(text)
                     .arg(int(kind))
                     .arg(Keyboard.Layouts.value(Keyboard.CurrentLayout)->Caption);
    };
    // The grid must be set before loading: loading skips keys outside it, and the cell size comes
    // from host size and grid.
    Keyboard.SetGrid(columns, rows);
    Keyboard.LoadFromFile(path);
    // Showing the host makes isVisible true for the one layout the keyboard shows, which
    // VisibleKeys and VisibleLayouts rely on.
    Host.show();
  }

  // Captions of the visible layout's keys with their cells, in file order:
  // "A@0,0,1".
  QStringList VisibleKeys() const {
    QStringList keys;
    for (const TLayoutPanel* layout : Keyboard.Layouts) {
      if (!layout->isVisible()) continue;
      // Pixels become cells by division: "A|0|1|2" on a 98 by 83 cell sits at x 0, y 83, width 196
      // and reads "A@0,1,2".
      for (const TKeyButton* key : layout->findChildren<TKeyButton*>())
        keys << QStringLiteral("%1@%2,%3,%4")
                    .arg(key->Caption)
                    .arg(key->x() / Keyboard.KeyWidth)
                    .arg(key->y() / Keyboard.KeyHeight)
                    .arg(key->width() / Keyboard.KeyWidth);
    }
    return keys;
  }

  QStringList VisibleLayouts() const {
    QStringList captions;
    for (const TLayoutPanel* layout : Keyboard.Layouts)
      if (layout->isVisible()) captions << layout->Caption;
    return captions;
  }

  QTemporaryDir Folder;
  QFrame Host;
  // Members are built in declaration order, so Host exists when Keyboard is given its address.
  TSimpleKeyboard Keyboard;
  QStringList Warnings;
  QStringList Reports;
};

}  // namespace

void TestSimpleKeyboard::grid_data() {
  QTest::addColumn<QSize>("host");
  QTest::addColumn<int>("columns");
  QTest::addColumn<int>("rows");
  QTest::addColumn<QSize>("cell");
  // 553 / 4 = 138.25 gives 138 and 481 / 5 = 96.2 gives 96.
  QTest::newRow("numeric pad") << QSize(553, 481) << 4 << 5 << QSize(138, 96);
  // 1073 / 11 = 97.5 rounds to the even 98; 417 / 5 = 83.4 gives 83.
  QTest::newRow("text keyboard") << QSize(1073, 417) << 11 << 5 << QSize(98, 83);
  // 5 / 2 = 2.5 goes down to 2 and 7 / 2 = 3.5 up to 4, both to the even neighbour.
  QTest::newRow("halves go to the even neighbour") << QSize(5, 7) << 2 << 2 << QSize(2, 4);
}

void TestSimpleKeyboard::grid() {
  QFETCH(QSize, host);
  QFETCH(int, columns);
  QFETCH(int, rows);
  QFETCH(QSize, cell);
  // Key line fields are label, column, row and width in cells, so A fills two cells of the second
  // row.
  TKeyboardRig rig("Layout|0|0|\nA|0|1|2|\n", host, columns, rows);
  QCOMPARE(QSize(rig.Keyboard.KeyWidth, rig.Keyboard.KeyHeight), cell);
  const TKeyButton* key = VisibleKey(rig.Keyboard, QStringLiteral("A"));
  QVERIFY(key);
  QCOMPARE(key->geometry(), QRect(0, cell.height(), 2 * cell.width(), cell.height()));
}

void TestSimpleKeyboard::layouts_data() {
  QTest::addColumn<QByteArray>("file");
  QTest::addColumn<int>("layoutCount");
  QTest::addColumn<QStringList>("visibleLayouts");
  QTest::addColumn<QStringList>("visibleKeys");
  QTest::addColumn<int>("maxLanguage");
  QTest::addColumn<QString>("warning");

  // Keys with no header above them are dropped without a warning.
  QTest::newRow("no header: no layouts, no keys")
      << QByteArray("A|0|0|1|\nB|1|0|1|\n") << 0 << QStringList() << QStringList() << 0
      << QString();
  QTest::newRow("keys before the first header never appear")
      << QByteArray("A|0|0|1|\nLayout|0|0|\nB|1|0|1|\n") << 1 << QStringList{"Layout|0|0|"}
      << QStringList{"B@1,0,1"} << 0 << QString();
  // Both layouts are counted and the later one wins the shown slot.
  QTest::newRow("the later of two layouts for one pair is shown")
      << QByteArray("Layout|0|0|\nA|0|0|1|\nLayout|0|0|\nB|0|0|1|\n") << 2
      << QStringList{"Layout|0|0|"} << QStringList{"B@0,0,1"} << 0 << QString();
  // The layout's caption is its header line exactly as written, trailing bar or not.
  QTest::newRow("trailing bar optional, CR LF, extra fields ignored")
      << QByteArray("Layout|0|0\r\nA|0|0|1\r\nB|1|0|3|note|\r\n") << 1 << QStringList{"Layout|0|0"}
      << QStringList{"A@0,0,1", "B@1,0,3"} << 0 << QString();
  // Language 0 shift 0 is shown however the file is ordered, while MaxLanguage still reaches 1
  // from the first header.
  QTest::newRow("language 0 shift 0 is selected whatever comes first")
      << QByteArray("Layout|1|0|\nR|0|0|1|\nLayout|0|1|\ns|0|0|1|\nLayout|0|0|\nS|0|0|1|\n") << 3
      << QStringList{"Layout|0|0|"} << QStringList{"S@0,0,1"} << 1 << QString();
  // "01" raises MaxLanguage to 1, yet the file has no layout for (0, 0), so nothing is shown.
  QTest::newRow("a leading zero counts for the highest language, is never found")
      << QByteArray("Layout|01|0|\nA|0|0|1|\n") << 1 << QStringList() << QStringList() << 1
      << QString();
  QTest::newRow("malformed lines are skipped and named once")
      << QByteArray(
             "Layout|0|0|\n"
             "A|0|0|1|\n"
             "\n"              // 3 blank
             "|1|0|1|\n"       // 4 empty label
             "B|x|0|1|\n"      // 5 not a number
             "C|1.5|0|1|\n"    // 6 not an integer
             "D|1|0|0|\n"      // 7 width below 1
             "E|1| 0|1|\n"     // 8 blank inside a number
             "F|2|0|1|\n"      // good
             "Layout|16|0|\n"  // 10 language past 15
             "G|0|0|1|\n"      // 11 under a skipped header
             "Layout|-1|0|\n"  // 12 negative language
             "Layout|1|x|\n"   // 13 shift not a number
             "Layout\n")       // 14 no numbers at all
      << 1 << QStringList{"Layout|0|0|"} << QStringList{"A@0,0,1", "F@2,0,1"} << 0
      << QStringLiteral(
             "Keyboard layout file layout.txt: lines 3-8, 10-14 skipped (not a layout line or "
             "a key within the grid).");
  QTest::newRow("keys of a skipped header do not join the layout before it")
      << QByteArray("Layout|0|0|\nA|0|0|1|\nLayout|99|0|\nB|0|0|1|\nLayout|0|1|\nC|0|0|1|\n") << 2
      << QStringList{"Layout|0|0|"} << QStringList{"A@0,0,1"} << 0
      << QStringLiteral(
             "Keyboard layout file layout.txt: lines 3-4 skipped (not a layout line or a key "
             "within the grid).");
  // On the text keyboard's grid of 11 by 5 cells: a key that would lie
  // outside the panel, or cover it many times over, is no key.
  QTest::newRow("keys outside the grid or wider than it are skipped")
      << QByteArray(
             "Layout|0|0|\n"
             "Enter|0|0|1|\n"
             "A|0|1|99999|\n"  // 3 as wide as many panels
             "B|11|0|1|\n"     // 4 right of the last column
             "C|0|5|1|\n"      // 5 below the last row
             "D|9|2|3|\n"      // 6 reaches past the right edge
             "Esc|8|4|3|\n"    // good: ends at the right edge
             "E|10|4|1|\n")    // good
      << 1 << QStringList{"Layout|0|0|"} << QStringList{"Enter@0,0,1", "Esc@8,4,3", "E@10,4,1"} << 0
      << QStringLiteral(
             "Keyboard layout file layout.txt: lines 3-6 skipped (not a layout line or a key "
             "within the grid).");
}

void TestSimpleKeyboard::layouts() {
  QFETCH(QByteArray, file);
  QFETCH(int, layoutCount);
  QFETCH(QStringList, visibleLayouts);
  QFETCH(QStringList, visibleKeys);
  QFETCH(int, maxLanguage);
  QFETCH(QString, warning);
  TKeyboardRig rig(file);
  QCOMPARE(rig.Keyboard.Layouts.size(), layoutCount);
  QCOMPARE(rig.VisibleLayouts(), visibleLayouts);
  QCOMPARE(rig.VisibleKeys(), visibleKeys);
  QCOMPARE(rig.Keyboard.MaxLanguage, maxLanguage);
  // A file yields either no warning or exactly one.
  QCOMPARE(rig.Warnings, warning.isEmpty() ? QStringList() : QStringList{warning});
  for (const TLayoutPanel* layout : rig.Keyboard.Layouts) {
    // Every layout panel covers the whole host.
    QCOMPARE(layout->geometry(), rig.Host.rect());
    for (const TKeyButton* key : layout->findChildren<TKeyButton*>())
      QVERIFY(!key->Caption.isEmpty());
  }
}

void TestSimpleKeyboard::keyReports_data() {
  QTest::addColumn<QByteArray>("label");
  QTest::addColumn<QString>("caption");
  QTest::addColumn<QString>("text");
  QTest::addColumn<TKeyKind>("kind");
  // The letter the rows below call ya.
  const QString ya(QChar(0x044F));
  QTest::newRow("letter") << QByteArray("Q") << "Q"
                          << "Q" << kkChar;
  QTest::newRow("two letters report both") << QByteArray("AC") << "AC"
                                           << "AC" << kkChar;
  QTest::newRow("Space types a space") << QByteArray("Space") << "Space"
                                       << " " << kkChar;
  QTest::newRow("0xFF shows a space before ya, types ya alone")
      << QByteArray("\xFF") << QString(u' ' + ya) << ya << kkChar;
  QTest::newRow("space and 0xFF written so in the file")
      << QByteArray(" \xFF") << QString(u' ' + ya) << ya << kkChar;
  QTest::newRow("Cyrillic capital A is 0xC0")
      << QByteArray("\xC0") << QString(QChar(0x0410)) << QString(QChar(0x0410)) << kkChar;
  QTest::newRow("ampersand is a character, not a shortcut") << QByteArray("&") << "&"
                                                            << "&" << kkChar;
  QTest::newRow("Enter") << QByteArray("Enter") << "Enter"
                         << "Enter" << kkEnter;
  QTest::newRow("labels are case-sensitive") << QByteArray("enter") << "enter"
                                             << "enter" << kkChar;
  QTest::newRow("Esc") << QByteArray("Esc") << "Esc"
                       << "Esc" << kkCancel;
  QTest::newRow("Cancel") << QByteArray("Cancel") << "Cancel"
                          << "Cancel" << kkCancel;
  QTest::newRow("Escape") << QByteArray("Escape") << "Escape"
                          << "Escape" << kkCancel;
  // The kind is judged on the label as written: " X " cancels while "X" is a letter.
  QTest::newRow("space X space") << QByteArray(" X ") << " X "
                                 << " X " << kkCancel;
  QTest::newRow("X alone is a letter") << QByteArray("X") << "X"
                                       << "X" << kkChar;
  QTest::newRow("Shift") << QByteArray("Shift") << "Shift"
                         << "Shift" << kkShift;
  QTest::newRow("Language") << QByteArray("Language") << "Language"
                            << "Language" << kkLanguage;
  QTest::newRow("backspace") << QByteArray("<=") << "<="
                             << "<=" << kkBackspace;
}

void TestSimpleKeyboard::keyReports() {
  QFETCH(QByteArray, label);
  QFETCH(QString, caption);
  QFETCH(QString, text);
  QFETCH(TKeyKind, kind);
  TKeyboardRig rig("Layout|0|0|\n" + label + "|0|0|3|\n");
  TKeyButton* key = VisibleKey(rig.Keyboard, caption);
  QVERIFY(key);
  // The button shows the label trimmed and with "&" doubled, so Qt draws the ampersand instead of
  // taking it as a shortcut marker.
  QCOMPARE(key->text(), caption.trimmed().replace(u'&', QStringLiteral("&&")));
  QVERIFY(TapKey(rig.Keyboard, caption));
  // Exactly one report, naming the only layout.
  QCOMPARE(rig.Reports, QStringList{QStringLiteral("%1:%2@Layout|0|0|").arg(text).arg(int(kind))});
}

void TestSimpleKeyboard::switching_data() {
  QTest::addColumn<QStringList>("touches");
  QTest::addColumn<QString>("shown");  // the visible layout's marker key
  QTest::addColumn<int>("language");
  QTest::addColumn<int>("shiftLevel");
  QTest::newRow("shift steps through the levels of language 0")
      << QStringList{"Shift", "Shift"} << "L0S2" << 0 << 2;
  QTest::newRow("shift on the highest level wraps to 0")
      << QStringList{"Shift", "Shift", "Shift"} << "L0S0" << 0 << 0;
  QTest::newRow("language keeps the shift level")
      << QStringList{"Shift", "Language"} << "L1S1" << 1 << 1;
  QTest::newRow("language on the highest language wraps to 0")
      << QStringList{"Language", "Language"} << "L0S0" << 0 << 0;
  // After two Shifts the keyboard is at (0, 2); Language moves to language 1 shift 2, which has no
  // layout, so (0, 2) stays on screen.
  QTest::newRow("no layout for (1, 2): (0, 2) stays, the numbers move on")
      << QStringList{"Shift", "Shift", "Language"} << "L0S2" << 1 << 2;
  // From shift 2 a Shift passes MaxShift[1] = 1 and wraps to 0, so (1, 0) appears.
  QTest::newRow("shift after the missing pair wraps to (1, 0)")
      << QStringList{"Shift", "Shift", "Language", "Shift"} << "L1S0" << 1 << 0;
}

void TestSimpleKeyboard::switching() {
  QFETCH(QStringList, touches);
  QFETCH(QString, shown);
  QFETCH(int, language);
  QFETCH(int, shiftLevel);
  QByteArray file;
  // Five layouts, none for (1, 2), each with Shift on cells 0-1, Language on 2-4 and a marker key
  // at 5 naming its pair.
  for (const auto& [lang, shift] : {std::pair{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}})
    file += QStringLiteral("Layout|%1|%2|\nShift|0|0|2|\nLanguage|2|0|3|\nL%1S%2|5|0|1|\n")
                .arg(lang)
                .arg(shift)
                .toLatin1();
  TKeyboardRig rig(file);
  // MaxShift holds each language's highest shift level: 2 for language 0, 1 for language 1.
  QCOMPARE(rig.Keyboard.MaxShift[0], 2);
  QCOMPARE(rig.Keyboard.MaxShift[1], 1);
  QStringList reported;
  for (const QString& touch : touches) {
    QVERIFY2(TapKey(rig.Keyboard, touch), qPrintable(touch));
    // Reported after the keyboard switched: the report names the new layout.
    reported << QStringLiteral("%1:%2@%3")
                    .arg(touch)
                    .arg(int(touch == "Shift" ? kkShift : kkLanguage))
                    .arg(rig.VisibleLayouts().value(0));
  }
  QCOMPARE(rig.Reports, reported);
  // Exactly one layout may be visible after any sequence.
  QCOMPARE(rig.VisibleLayouts().size(), 1);
  QVERIFY(VisibleKey(rig.Keyboard, shown));
  QCOMPARE(rig.Keyboard.Language, language);
  QCOMPARE(rig.Keyboard.ShiftLevel, shiftLevel);
}

void TestSimpleKeyboard::windows1251() {
  QCOMPARE(FromWindows1251("G0 X-5|"), QStringLiteral("G0 X-5|"));
  QCOMPARE(FromWindows1251("\xC0\xDF\xE0\xFF"), QString::fromUtf8("АЯая"));
  QCOMPARE(FromWindows1251("\xA8\xB8\xB9\x88"), QString::fromUtf8("Ёё№€"));
  // Consecutive numbers collapse into runs: 1, 2, 3 become "1-3" and 7, 8 become "7-8".
  QCOMPARE(LineNumberList({1, 2, 3, 5, 7, 8}), QStringLiteral("1-3, 5, 7-8"));
}

void TestSimpleKeyboard::missingFile() {
  QFrame host;
  host.resize(553, 481);
  // Built by hand since the rig would write a file.
  TSimpleKeyboard keyboard(&host);
  keyboard.SetGrid(4, 5);
  QString seen;
  // Only a message box is answered and closed; other modals are left alone.
  AnswerNextModal([&seen](QWidget* modal) {
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      seen = box->text();
      box->done(QMessageBox::Ok);
    }
  });
  keyboard.LoadFromFile(QStringLiteral("no-such-layout-file.txt"));
  QCOMPARE(seen, QStringLiteral("No keyboard layout file loaded!"));
  QVERIFY(keyboard.Layouts.isEmpty());
  QVERIFY(host.findChildren<TKeyButton*>().isEmpty());
  // Switching on a keyboard with no layouts must leave CurrentLayout at 0.
  keyboard.ShowLayout(0);
  keyboard.NextLanguage();
  keyboard.NextShift();
  QCOMPARE(keyboard.CurrentLayout, 0);
}

void TestSimpleKeyboard::animatedChangeFades() {
  TKeyboardRig rig("Layout|0|0|\nShift|0|0|2|\nA|2|0|1|\nLayout|0|1|\nShift|0|0|2|\na|2|0|1|\n");
  rig.Keyboard.Animate = true;
  QVERIFY(TapKey(rig.Keyboard, QStringLiteral("Shift")));
  // The new layout is in place at once, under the fading picture of the old.
  QVERIFY(VisibleKey(rig.Keyboard, QStringLiteral("a")));
  QCOMPARE(rig.VisibleLayouts(), QStringList{"Layout|0|1|"});
  // During the fade one QLabel on the host holds the picture of the old layout.
  QCOMPARE(rig.Host.findChildren<QLabel*>().size(), 1);
  // QTRY_VERIFY waits until the fade ends and the label is removed.
  QTRY_VERIFY(rig.Host.findChildren<QLabel*>().isEmpty());
  // A change before the fade ends replaces it.
  QVERIFY(TapKey(rig.Keyboard, QStringLiteral("Shift")));
  // MaxShift[0] is 1, so these two taps go back to shift 0 and again to shift 1, ending on "a".
  QVERIFY(TapKey(rig.Keyboard, QStringLiteral("Shift")));
  // The earlier fade is replaced rather than stacked, so there is never more than one label.
  QVERIFY(rig.Host.findChildren<QLabel*>().size() <= 1);
  QVERIFY(VisibleKey(rig.Keyboard, QStringLiteral("a")));
  QTRY_VERIFY(rig.Host.findChildren<QLabel*>().isEmpty());
}

QTEST_MAIN(TestSimpleKeyboard)
#include "tst_simplekeyboard.moc"
