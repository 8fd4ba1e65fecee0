// The numeric and text input dialogs on the installed layout files: what
// touches and physical keys type, how the dialogs close, the prompt, the
// caret, the English and Russian layouts, and pictures of both dialogs.
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>

#include "answermodal.h"
#include "frminputstring.h"
#include "frmnuminput.h"
#include "keyboardprobe.h"
#include "modalwatch.h"
#include "promptlabel.h"
#include "skinlayer.h"
#include "tahomafont.h"

// Each slot ending in _data feeds rows to the slot of the same name without that suffix.
class TestKeyboardDialogs : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void numericKeys_data();
  void numericKeys();
  void textKeys_data();
  void textKeys();
  void layoutsOfTheFiles_data();
  void layoutsOfTheFiles();
  void englishAndRussian();
  void promptAndCaret();
  void dragByPrompt();
  void missingLayoutFile();
  void wayOutByTouch_data();
  void wayOutByTouch();
};

namespace {

// Runs the dialog's Execute with value; while it is open, performs the steps
// "tap X" (touch the on-screen key captioned X) or "press X" (physical key,
// see PressKey), each followed by ">" and the field's text expected after it.
// Returns the failures found while the dialog was open.
template <typename TDialog>
QStringList RunSteps(TDialog& dialog, const QStringList& steps, bool& accepted, QString& value) {
  QStringList failures;
  // The handler is registered before Execute blocks, so every step runs while the dialog is open.
  // If it is called for any widget other than this dialog, it records one failure and runs no
  // step.
  AnswerNextModal([&](QWidget* modal) {
    if (modal != &dialog) {
      failures << QStringLiteral("another window opened");
      return;
    }
    for (const QString& step : steps) {
      // The step is split at the last '>', so the action may contain '>' but the expected text may
      // not. A step with no '>', such as "tap Enter", acts without any check.
      const qsizetype mark = step.lastIndexOf(u'>');
      const QString action = mark < 0 ? step : step.left(mark);
      // Anything not starting with "tap " is treated as "press ", and mid(6) drops those six
      // characters. A tap whose key is not on the visible layout adds a failure instead of acting.
      if (action.startsWith(QLatin1String("tap ")))
        TapKey(*dialog.Keyboard, action.mid(4)) || (failures << "no key " + action.mid(4), true);
      else
        PressKey(dialog.edtValue, action.mid(6));
      // Each checked step must leave the text as expected and the caret after its last character.
      if (mark >= 0 && dialog.edtValue->text() != step.mid(mark + 1))
        failures << QStringLiteral("after \"%1\": \"%2\"").arg(action, dialog.edtValue->text());
      if (mark >= 0 && dialog.edtValue->cursorPosition() != dialog.edtValue->text().size())
        failures << QStringLiteral("after \"%1\": caret not at the end").arg(action);
      // Enter, Esc and Cancel close the dialog; later steps would act on a hidden one, so the loop
      // stops.
      if (!dialog.isVisible()) break;
    }
  });
  // Execute returns whether the dialog closed with OK and may change value, which the caller holds
  // by reference.
  accepted = dialog.Execute(QStringLiteral("Value"), value);
  return failures;
}

// "start" is the caller's text passed to Execute, "value" what the caller holds afterwards, and
// "field" the edit's text after closing. They differ on a cancel, e.g. 42 held but 421 in the
// field.
void AddStepColumns() {
  QTest::addColumn<QString>("start");
  QTest::addColumn<QStringList>("steps");
  QTest::addColumn<bool>("accepted");
  QTest::addColumn<QString>("value");  // what the caller holds afterwards
  QTest::addColumn<QString>("field");
}

// One row of a table made with AddStepColumns, on a dialog of its own.
template <typename TDialog>
void CheckStepsRow() {
  QFETCH(QString, start);
  QFETCH(QStringList, steps);
  QFETCH(bool, accepted);
  QFETCH(QString, value);
  QFETCH(QString, field);
  // A fresh dialog for each row, so no text, caret or layout state carries over between rows.
  TDialog dialog;
  QString held = start;
  bool closedWithOk = false;
  // Failures are joined with '|' and compared with an empty string, so a mismatch prints all of
  // them at once.
  QCOMPARE(RunSteps(dialog, steps, closedWithOk, held).join(u'|'), QString());
  QCOMPARE(closedWithOk, accepted);
  QCOMPARE(held, value);
  QCOMPARE(dialog.edtValue->text(), field);
}

}  // namespace

void TestKeyboardDialogs::initTestCase() {
  RegisterTahomaFonts();
  TSkinLayer::Instance().Refresh();
}

void TestKeyboardDialogs::numericKeys_data() {
  AddStepColumns();

  // The point is ignored because 12.5 already has one. Minus puts a sign in front and plus takes
  // it away. AC empties the field, and Enter on an empty field gives 0 both to the caller and in
  // the field.
  QTest::newRow("12.5: point ignored, minus, plus, AC and Enter give 0")
      << "12.5" << QStringList{"tap .>12.5", "tap ->-12.5", "tap +>12.5", "tap AC>", "tap Enter"}
      << true << "0"
      << "0";
  // A cancel leaves the caller's empty text alone, while the emptied field still reads 0.
  QTest::newRow("empty and Cancel: the caller keeps its text, the field says 0")
      << "" << QStringList{"tap Esc"} << false << ""
      << "0";
  // "<=" is the pad's backspace, taking 70 back to 7. A second minus leaves -7.5, so minus does
  // not toggle the sign.
  QTest::newRow("digits, backspace and the sign on the pad")
      << "" << QStringList{"tap 7>7",   "tap 0>70",   "tap <=>7",   "tap .>7.",
                           "tap 5>7.5", "tap ->-7.5", "tap ->-7.5", "tap Enter"}
      << true << "-7.5"
      << "-7.5";
  // Plus removes the exponent's minus in 1e-5; pressed again it does nothing, since no minus is
  // left.
  QTest::newRow("plus removes the minus, never a digit")
      << "1e-5" << QStringList{"tap +>1e5", "tap +>1e5", "tap Enter"} << true << "1e5"
      << "1e5";
  // The second point is refused. Minus from either key, plus and letters type nothing, while
  // Backspace and the keypad digits edit as usual.
  QTest::newRow("physical: digits and one point, keypad too; minus keys type nothing")
      << ""
      << QStringList{"press 1>1",      "press .>1.",         "press .>1.",     "press pad5>1.5",
                     "press pad.>1.5", "press ->1.5",        "press pad->1.5", "press +>1.5",
                     "press a>1.5",    "press Backspace>1.", "press pad0>1.0", "press Return"}
      << true << "1.0"
      << "1.0";
  // Both the keypad comma and the main comma become a point, and the second one is refused like a
  // second point.
  QTest::newRow("physical: the keypad's comma is its decimal key")
      << "3" << QStringList{"press pad,>3.", "press ,>3.", "press Enter"} << true << "3."
      << "3.";
  QTest::newRow("physical Esc cancels")
      << "42" << QStringList{"press 1>421", "press Escape"} << false << "42"
      << "421";
}

void TestKeyboardDialogs::numericKeys() {
  CheckStepsRow<TfrmNumInput>();
}

void TestKeyboardDialogs::textKeys_data() {
  AddStepColumns();

  // Each physical key appends exactly one character, including $ and =.
  QTest::newRow("$10=2 from the physical keyboard")
      << "" << QStringList{"press $>$",    "press 1>$1",    "press 0>$10",
                           "press =>$10=", "press 2>$10=2", "press Return"}
      << true << "$10=2"
      << "$10=2";
  QTest::newRow("G0 X-5 from the physical keyboard")
      << "" << QStringList{"press G0 X-5>G0 X-5", "press Enter"} << true << "G0 X-5"
      << "G0 X-5";
  // keyClicks types the whole string in one step, then the keypad minus appends '-', which the
  // text dialog accepts.
  QTest::newRow("every printable character, the keypad's too")
      << "" << QStringList{"press ;,.'[]/\\`>;,.'[]/\\`", "press pad->;,.'[]/\\`-", "press Return"}
      << true << ";,.'[]/\\`-"
      << ";,.'[]/\\`-";
  // The key captioned Space types a single blank, and "<=" removes only the last character.
  QTest::newRow("G0 X-5 by touch, each key typed once")
      << ""
      << QStringList{"tap G>G",      "tap 0>G0",     "tap Space>G0 ", "tap X>G0 X", "tap ->G0 X-",
                     "tap 5>G0 X-5", "tap <=>G0 X-", "tap 5>G0 X-5",  "tap Enter"}
      << true << "G0 X-5"
      << "G0 X-5";
  // Start "AC", caret 2. Left moves it to 1, and B gives "ABC" with the caret at 2. Home through
  // Insert change nothing (a working Delete would take the C). Right goes to 3, Left twice to 1, X
  // gives "AXBC", End goes to 4, and D gives "AXBCD".
  QTest::newRow("Left, Right and End move; Home, Delete, Up, Down, Tab, Insert do nothing")
      << "AC"
      << QStringList{"press Left", "press B",   "press Home",   "press Delete",  "press Up",
                     "press Down", "press Tab", "press Insert", "press Right",   "press Left",
                     "press Left", "press X",   "press End",    "press D>AXBCD", "press Return"}
      << true << "AXBCD"
      << "AXBCD";
  // Cancelled, the caller keeps "$$" while the field keeps the typed "$$A".
  QTest::newRow("on-screen Cancel leaves the caller's text")
      << "$$" << QStringList{"tap A>$$A", "tap Cancel"} << false << "$$"
      << "$$A";
  QTest::newRow("physical Esc leaves the caller's text")
      << "$$" << QStringList{"press B>$$B", "press Escape"} << false << "$$"
      << "$$B";
}

void TestKeyboardDialogs::textKeys() {
  CheckStepsRow<TfrmInputString>();
}

void TestKeyboardDialogs::layoutsOfTheFiles_data() {
  QTest::addColumn<bool>("numeric");
  QTest::addColumn<QSize>("cell");
  QTest::addColumn<QStringList>("layouts");
  // The numeric pad file has one layout, the text keyboard file four, compared in the order the
  // keyboard holds them.
  QTest::newRow("numeric pad") << true << QSize(138, 96) << QStringList{"Layout|0|0|"};
  QTest::newRow("text keyboard") << false << QSize(98, 83)
                                 << QStringList{"Layout|0|0|", "Layout|0|1|", "Layout|1|0|",
                                                "Layout|1|1|"};
}

void TestKeyboardDialogs::layoutsOfTheFiles() {
  QFETCH(bool, numeric);
  QFETCH(QSize, cell);
  QFETCH(QStringList, layouts);
  std::unique_ptr<TKeyboardDialog> dialog;
  if (numeric)
    dialog = std::make_unique<TfrmNumInput>();
  else
    dialog = std::make_unique<TfrmInputString>();
  const TSimpleKeyboard& keyboard = *dialog->Keyboard;
  QCOMPARE(QSize(keyboard.KeyWidth, keyboard.KeyHeight), cell);
  // An empty SkippedLines means every line of the installed file was used.
  QVERIFY(keyboard.SkippedLines.isEmpty());
  QStringList captions;
  for (const TLayoutPanel* layout : keyboard.Layouts) {
    captions << layout->Caption;
    QStringList cells;
    for (const TKeyButton* key : layout->findChildren<TKeyButton*>()) {
      // Inside the panel, no two keys on one cell, every caption readable.
      QVERIFY2(dialog->spnKeyboard->rect().contains(key->geometry()), qPrintable(key->Caption));
      const QString place = QStringLiteral("%1,%2").arg(key->x()).arg(key->y());
      QVERIFY2(!cells.contains(place), qPrintable(layout->Caption + " " + key->Caption));
      cells << place;
      QVERIFY2(key->CaptionFits(), qPrintable(layout->Caption + " " + key->Caption));
      // Integer arithmetic gives a floor of 48 px on the pad (64*3/4) and 32 px on the text
      // keyboard (43*3/4 = 129/4).
      QVERIFY2(key->font().pixelSize() >= (numeric ? 64 : 43) * 3 / 4,
               qPrintable(layout->Caption + " " + key->Caption));
    }
  }
  QCOMPARE(captions, layouts);
  // Every layout has its Enter and cancel keys: the dialog needs no buttons
  // of its own.
  QVERIFY(dialog->btnEnter->isHidden() && dialog->btnCancel->isHidden());
}

void TestKeyboardDialogs::englishAndRussian() {
  TfrmInputString dialog;
  const TSimpleKeyboard& keyboard = *dialog.Keyboard;
  const QString ya(QChar(0x044F));
  QString value;
  bool accepted = false;
  QStringList pictures;
  AnswerNextModal([&](QWidget*) {
    // Language 0: capitals, then its shifted layout; language 1: Russian.
    const struct {
      const char* touch;
      const char* layout;
      const char* picture;
      QString type;  // a key of that layout, touched
    } stages[] = {
        {nullptr, "Layout|0|0|", "text-en", QStringLiteral("Q")},
        {"Shift", "Layout|0|1|", "text-en-shift", QStringLiteral("q")},
        {"Language", "Layout|1|1|", "text-ru-shift", QString(u' ' + ya)},
        {"Shift", "Layout|1|0|", "text-ru", QString(QChar(0x0419))},
        {"Language", "Layout|0|0|", nullptr, QStringLiteral("=")},
    };
    for (const auto& stage : stages) {
      // Any mismatch returns before Enter, so pictures comes up short and the compares below
      // report it.
      if (stage.touch && !TapKey(keyboard, QLatin1String(stage.touch))) return;
      if (keyboard.Layouts[keyboard.CurrentLayout]->Caption != QLatin1String(stage.layout)) return;
      if (stage.picture) {
        pictures << stage.picture;
        KeepPicture(&dialog, QLatin1String(stage.picture));
      }
      if (!TapKey(keyboard, stage.type)) return;
    }
    TapKey(keyboard, QStringLiteral("Enter"));
  });
  // Execute blocks until the handler taps Enter.
  accepted = dialog.Execute(QStringLiteral("Machine name"), value);
  QCOMPARE(pictures, (QStringList{"text-en", "text-en-shift", "text-ru-shift", "text-ru"}));
  QVERIFY(accepted);
  // Enter adds nothing, so the value is just the five characters typed in stage order.
  QCOMPARE(value, QStringLiteral("Qq") + ya + QChar(0x0419) + QStringLiteral("="));
  // Every Russian letter decoded into the Cyrillic block.
  for (int layout : {keyboard.FindLayout(1, 0), keyboard.FindLayout(1, 1)}) {
    int letters = 0;
    for (const TKeyButton* key : keyboard.Layouts[layout]->findChildren<TKeyButton*>()) {
      const QString text = TSimpleKeyboard::TextOfCaption(key->Caption);
      if (text.size() == 1 && text[0].isLetter()) {
        QVERIFY2(text[0].script() == QChar::Script_Cyrillic, qPrintable(key->Caption));
        ++letters;
      }
    }
    QCOMPARE(letters, 33);
  }
}

void TestKeyboardDialogs::promptAndCaret() {
  TfrmInputString text;
  TfrmNumInput number;
  QStringList prompts;
  // The dialog and picture are captured by value because the handler runs after seeOpen has
  // returned. Each handler rejects, so the Execute that follows returns.
  const auto seeOpen = [&prompts](TKeyboardDialog* dialog, const QString& picture = {}) {
    AnswerNextModal([&prompts, dialog, picture](QWidget*) {
      prompts << dialog->lblCaption->text();
      if (!picture.isEmpty()) KeepPicture(dialog, picture);
      // Caret after the last character, nothing selected, the field takes
      // the focus (whenever the window system makes the dialog active).
      if (dialog->edtValue->cursorPosition() != dialog->edtValue->text().size())
        prompts << QStringLiteral("caret not at the end");
      if (dialog->edtValue->hasSelectedText()) prompts << QStringLiteral("text selected");
      if (dialog->focusWidget() != dialog->edtValue) prompts << QStringLiteral("field unfocused");
      dialog->reject();
    });
  };
  QString value = QStringLiteral("G1 X2");
  seeOpen(&text);
  text.Execute(QString(), value);
  seeOpen(&text);
  text.Execute(QStringLiteral("Enter G-Code"), value);
  seeOpen(&text);
  text.Execute(QString(), value);
  value = QStringLiteral("12.5");
  seeOpen(&number, QStringLiteral("numeric"));
  number.Execute(QStringLiteral("X offset"), value);
  // The third Execute, given an empty prompt, shows the previous prompt again; the first shows the
  // default.
  QCOMPARE(prompts.join(u'|'), QStringLiteral("Input String|Enter G-Code|Enter G-Code|X offset"));

  // A prompt too long for the line is drawn smaller, not cut.
  const QString longPrompt = QStringLiteral("$110 X-axis maximum rate in mm/min");
  // The label must fit the prompt within its width, not cut it off.
  number.lblCaption->SetPrompt(longPrompt);
  QVERIFY(number.lblCaption->fontMetrics().horizontalAdvance(longPrompt) <=
          number.lblCaption->width());
}

void TestKeyboardDialogs::dragByPrompt() {
  TfrmNumInput number;
  TfrmInputString text;
  for (TKeyboardDialog* dialog :
       {static_cast<TKeyboardDialog*>(&number), static_cast<TKeyboardDialog*>(&text)}) {
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    const QPoint before = dialog->pos();
    // Pressing at (10,10) and releasing at (60,40) must move the window by the same offset,
    // (50,30).
    QTest::mousePress(dialog->lblCaption, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseMove(dialog->lblCaption, QPoint(60, 40));
    QTest::mouseRelease(dialog->lblCaption, Qt::LeftButton, {}, QPoint(60, 40));
    QCOMPARE(dialog->pos() - before, QPoint(50, 30));
    dialog->hide();
  }
}

void TestKeyboardDialogs::missingLayoutFile() {
  // Started where no layout files are: each dialog warns once and still
  // takes its value from the physical keyboard.
  QTemporaryDir empty;
  const QString before = QDir::currentPath();
  // Layout files are looked for only while a dialog is built, so the working directory is changed
  // just around the constructors.
  QDir::setCurrent(empty.path());
  QStringList warnings;
  const auto answerWarning = [&warnings] {
    AnswerNextModal([&warnings](QWidget* modal) {
      if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        warnings << box->text();
        box->done(QMessageBox::Ok);
      }
    });
  };
  // The warning is modal and appears during construction, so a handler is registered before each
  // constructor. It records the text and closes the box.
  answerWarning();
  TfrmNumInput number;
  answerWarning();
  TfrmInputString text;
  QDir::setCurrent(before);
  // One warning per dialog, two in all.
  QCOMPARE(warnings, QStringList(2, QStringLiteral("No keyboard layout file loaded!")));
  // With no file the keyboard has no layout, yet physical keys still type into the field.
  QVERIFY(number.Keyboard->Layouts.isEmpty());

  QString value;
  bool accepted = false;
  QCOMPARE(RunSteps(number, {"press 42>42", "press Return"}, accepted, value).join(u'|'),
           QString());
  QVERIFY(accepted);
  QCOMPARE(value, QStringLiteral("42"));
  value.clear();
  QCOMPARE(RunSteps(text, {"press $I=LATHE>$I=LATHE", "press Return"}, accepted, value).join(u'|'),
           QString());
  QVERIFY(accepted);
  QCOMPARE(value, QStringLiteral("$I=LATHE"));
}

// A layout file that leaves no Enter or no cancel key on the screen (keys
// beyond the grid are skipped, a file may be missing): the dialog's own
// buttons take their place, so it is never left only by a physical Esc.
void TestKeyboardDialogs::wayOutByTouch_data() {
  QTest::addColumn<bool>("numeric");
  QTest::addColumn<QByteArray>("layout");  // the layout file; none when empty
  QTest::addColumn<bool>("enterShown");
  QTest::addColumn<bool>("cancelShown");
  // The first row's Q, Enter and Esc lie outside the grid, so no on-screen way out remains and
  // both buttons show.
  QTest::newRow("keys beyond the grid")
      << false << QByteArray("Layout|0|0|\nQ|0|0|99999|\nEnter|3|9|1|\nEsc|11|0|1|\n") << true
      << true;
  QTest::newRow("no file") << false << QByteArray() << true << true;
  // With an Enter key present only the Cancel button is needed, and with both keys neither button
  // shows.
  QTest::newRow("Enter but no cancel key")
      << false << QByteArray("Layout|0|0|\nEnter|0|0|2|\n") << false << true;
  QTest::newRow("both keys") << false << QByteArray("Layout|0|0|\nEnter|0|0|2|\nEsc|2|0|1|\n")
                             << false << false;
  QTest::newRow("numeric pad, keys beyond the grid")
      << true << QByteArray("Layout|0|0|\n1|0|0|1|\nEnter|0|0|9|\n X |4|4|1|\n") << true << true;
}

void TestKeyboardDialogs::wayOutByTouch() {
  QFETCH(bool, numeric);
  QFETCH(QByteArray, layout);
  QFETCH(bool, enterShown);
  QFETCH(bool, cancelShown);
  QTemporaryDir work;
  if (!layout.isEmpty()) {
    QFile file(work.filePath(numeric ? "kbdnumpad.txt" : "kbdlayout.txt"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(layout);
  }
  const QString before = QDir::currentPath();
  QDir::setCurrent(work.path());
  std::unique_ptr<TKeyboardDialog> made;
  {
    // The watch exists only while the dialog is built, which is when the file's warning can
    // appear.
    TModalWatch warnings;  // the file's warning
    if (numeric)
      made = std::make_unique<TfrmNumInput>();
    else
      made = std::make_unique<TfrmInputString>();
  }
  QDir::setCurrent(before);
  TKeyboardDialog& dialog = *made;
  QCOMPARE(!dialog.btnEnter->isHidden(), enterShown);
  QCOMPARE(!dialog.btnCancel->isHidden(), cancelShown);
  // Execute belongs to each concrete dialog, so the reference is cast back to the type built
  // above.
  const auto execute = [&](QString& value) {
    return numeric ? static_cast<TfrmNumInput&>(dialog).Execute(QStringLiteral("X"), value)
                   : static_cast<TfrmInputString&>(dialog).Execute(QStringLiteral("X"), value);
  };
  // The Cancel button returns false, leaving the caller's "12" untouched.
  if (cancelShown) {
    AnswerNextModal([&](QWidget*) {
      QTest::mouseClick(dialog.btnCancel, Qt::LeftButton, {}, dialog.btnCancel->rect().center());
    });
    QString value = QStringLiteral("12");
    QVERIFY(!execute(value));
    QCOMPARE(value, QStringLiteral("12"));
  }
  // The field starts with the caller's "12" and the caret at its end, so typing 3 and pressing the
  // Enter button gives "123".
  if (enterShown) {
    AnswerNextModal([&](QWidget*) {
      PressKey(dialog.edtValue, QStringLiteral("3"));
      QTest::mouseClick(dialog.btnEnter, Qt::LeftButton, {}, dialog.btnEnter->rect().center());
    });
    QString value = QStringLiteral("12");
    QVERIFY(execute(value));
    QCOMPARE(value, QStringLiteral("123"));
  }
}

// QTEST_MAIN, since the dialogs are shown, dragged and pictured.
QTEST_MAIN(TestKeyboardDialogs)
#include "tst_keyboarddialogs.moc"
