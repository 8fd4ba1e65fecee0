// The settings editor on its own: the grid over a settings list, touch
// scrolling, and editing by kind through the real input dialogs.
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QtTest>

#include "answermodal.h"
#include "frmboolinput.h"
#include "frmeditsettings.h"
#include "frmmaskinput.h"
#include "frmnuminput.h"
#include "promptlabel.h"

namespace {

// Forty numeric settings "0" to "39", then whatever a test adds.
std::vector<TCNCSetting> NumberedSettings(int count = 40) {
  // Each description is '|'-separated: number, name, kind, an empty fourth field, and value. For
  // example, entry 3 shows "3", "Setting 3", "30" and "mm" in the grid's four columns.
  std::vector<TCNCSetting> settings;
  for (int i = 0; i < count; ++i)
    settings.emplace_back(QStringLiteral("%1|Setting %1|mm||%2").arg(i).arg(i * 10));
  return settings;
}

// Sends a synthetic mouse event synchronously at x=100 and the given y in the target's
// coordinates.
void Pointer(QWidget* target, QEvent::Type type, int y) {
  const QPointF at(100, y);
  // A release must report no buttons still held; press and move report the left button held, as in
  // a drag.
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent event(type, at, target->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
  QApplication::sendEvent(target, &event);
}

}  // namespace

class TestEditSettings : public QObject {
  Q_OBJECT

 private slots:
  // Runs before each test. The editor gets raw pointers to the three dialogs and to Settings, so
  // these members must outlive it.
  void init() {
    Settings = NumberedSettings();
    Editor = std::make_unique<TfrmEditSettings>();
    NumInput = std::make_unique<TfrmNumInput>();
    MaskInput = std::make_unique<TfrmMaskInput>();
    BoolInput = std::make_unique<TfrmBoolInput>();
    Editor->frmNumInput = NumInput.get();
    Editor->frmMaskInput = MaskInput.get();
    Editor->frmBoolInput = BoolInput.get();
    Editor->Settings = &Settings;
  }
  // The editor goes first because it points at the dialogs and the list; those are replaced in the
  // next init.
  void cleanup() { Editor.reset(); }

  void opensOnTheList() {
    Editor->show();
    QTableView* grid = Editor->dgSettings;
    QCOMPARE(grid->model()->rowCount(), 40);
    QCOMPARE(grid->model()->columnCount(), 4);
    QCOMPARE(grid->rowHeight(0), 32);
    QCOMPARE(grid->columnWidth(0), 64);
    QCOMPARE(grid->columnWidth(2), 128);
    QCOMPARE(grid->columnWidth(3), 128);
    // Column 1 takes what is left: the grid width minus the three fixed columns, the scroll bar's
    // hinted width and 4 pixels.
    QCOMPARE(grid->columnWidth(1),
             grid->width() - 64 - 128 - 128 - grid->verticalScrollBar()->sizeHint().width() - 4);
    QVERIFY(grid->horizontalHeader()->isHidden() && grid->verticalHeader()->isHidden());
    // Number, Name, Value, Kind; and the first row selected by default.
    const QAbstractItemModel* model = grid->model();
    QCOMPARE(model->index(3, 0).data().toString(), QStringLiteral("3"));
    QCOMPARE(model->index(3, 1).data().toString(), QStringLiteral("Setting 3"));
    QCOMPARE(model->index(3, 2).data().toString(), QStringLiteral("30"));
    QCOMPARE(model->index(3, 3).data().toString(), QStringLiteral("mm"));
    QCOMPARE(Editor->SelectedRow(), 0);
  }

  // One row per step of more than 35 pixels; moving up shows earlier rows.
  void touchScroll_data() {
    QTest::addColumn<int>("top");
    QTest::addColumn<QList<int>>("moves");  // pointer positions after a press at 300
    QTest::addColumn<int>("expected");
    QTest::newRow("up 30: no scroll") << 10 << QList<int>{270} << 10;
    QTest::newRow("up 36: previous row") << 10 << QList<int>{264} << 9;
    QTest::newRow("up 36 twice: two rows") << 10 << QList<int>{264, 228} << 8;
    // Two 30-pixel steps add up to 60 from the press, which exceeds 35 once, so exactly one row
    // scrolls.
    QTest::newRow("up 30 then 30 more") << 10 << QList<int>{270, 240} << 9;
    QTest::newRow("down 36: next row") << 10 << QList<int>{336} << 11;
    // At the first row, moving up leaves the top row at 0.
    QTest::newRow("up at the first row") << 0 << QList<int>{264, 200} << 0;
    // The move to 264 scrolls to row 9; the move back to 300 is 36 down from there and restores
    // row 10.
    QTest::newRow("up then back down") << 10 << QList<int>{264, 300} << 10;
  }
  void touchScroll() {
    QFETCH(int, top);
    QFETCH(QList<int>, moves);
    QFETCH(int, expected);
    Editor->show();
    // The top row is placed before the press, so each expected value is relative to it.
    Editor->SetTopRow(top);
    QCOMPARE(Editor->TopRow(), top);
    QWidget* viewport = Editor->dgSettings->viewport();
    Pointer(viewport, QEvent::MouseButtonPress, 300);
    for (int y : moves) Pointer(viewport, QEvent::MouseMove, y);
    QCOMPARE(Editor->TopRow(), expected);
    Pointer(viewport, QEvent::MouseButtonRelease, moves.last());
    QVERIFY(!Editor->Dragging);
    // Once released, moving scrolls no more.
    Pointer(viewport, QEvent::MouseMove, moves.last() - 200);
    QCOMPARE(Editor->TopRow(), expected);
  }

  // Edit Setting picks the dialog by Kind and stores its answer; a text
  // that is not a number is refused with a box naming the setting.
  void editByKind_data() {
    QTest::addColumn<QString>("description");
    QTest::addColumn<int>("bitButton");  // mask: button index to touch, -1 none
    QTest::addColumn<QString>("typed");  // numeric dialog: the field's text
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("prompt");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("refusal");
    const QString mask = QStringLiteral("10|Status report options|mask|,,,,,,Buffer,MPos|5");
    const QString boolean = QStringLiteral("4|Step enable invert|boolean||0");
    const QString number = QStringLiteral("110|X maximum rate|mm/min||500.000");
    // The value 5 is 101 in binary. Button 6 toggles the bit worth 2, giving 7, and the prompt
    // shows it as 00000111.
    QTest::newRow("mask 5, bit 1 toggled")
        << mask << 6 << QString() << true << "Status report options (7 = 00000111)"
        << "7" << QString();
    // Button 0 is touched and then Cancel is pressed, so the stored value stays 5.
    QTest::newRow("mask, cancelled")
        << mask << 0 << QString() << false << QString() << "5" << QString();
    // One click on the switch turns 0 into 1, and the prompt reads "(1 = Enabled)".
    QTest::newRow("boolean switched on")
        << boolean << 0 << QString() << true << "Step enable invert (1 = Enabled)"
        << "1" << QString();
    QTest::newRow("boolean, cancelled")
        << boolean << 0 << QString() << false << QString() << "0" << QString();
    QTest::newRow("number") << number << -1 << "600" << true << "X maximum rate, mm/min"
                            << "600" << QString();
    // An empty field is stored as "0", not refused.
    QTest::newRow("number left empty is 0")
        << number << -1 << "" << true << QString() << "0" << QString();
    QTest::newRow("number, cancelled")
        << number << -1 << "600" << false << QString() << "500.000" << QString();
    QTest::newRow("lone minus refused")
        << number << -1 << "-" << true << QString() << "500.000"
        << "\"-\" is not a number.\n$110 X maximum rate keeps 500.000.";
    QTest::newRow("two points refused")
        << number << -1 << "1.2.3" << true << QString() << "500.000"
        << "\"1.2.3\" is not a number.\n$110 X maximum rate keeps 500.000.";
  }
  void editByKind() {
    QFETCH(QString, description);
    QFETCH(int, bitButton);
    QFETCH(QString, typed);
    QFETCH(bool, ok);
    QFETCH(QString, prompt);
    QFETCH(QString, expected);
    QFETCH(QString, refusal);
    // The row under test is appended after the forty numbered settings, so it sits at index 40.
    Settings.emplace_back(description);
    const int row = int(Settings.size()) - 1;
    Editor->show();
    Editor->dgSettings->selectRow(row);

    QString promptSeen;
    QString boxText;
    // Comparing the modal against each dialog shows which one the editor chose for this kind.
    AnswerNextModal([&](QWidget* modal) {
      if (modal == MaskInput.get()) {
        MaskInput->btnBits[size_t(bitButton)]->click();
        promptSeen = MaskInput->lblCaption->text();
        (ok ? MaskInput->btnRun : MaskInput->btnCancel)->click();
      } else if (modal == BoolInput.get()) {
        BoolInput->btnBool->click();
        promptSeen = BoolInput->lblCaption->text();
        (ok ? BoolInput->btnEnter : BoolInput->btnCancel)->click();
      } else if (modal == NumInput.get()) {
        promptSeen = NumInput->lblCaption->text();
        NumInput->edtValue->setText(typed);
        // The box handler is armed before done(), so it is ready for the refusal box the editor
        // opens after the numeric dialog closes.
        if (!refusal.isEmpty())
          AnswerNextModal([&](QWidget* box) {
            const auto* message = static_cast<QMessageBox*>(box);
            // The text and informative text are joined with '\n' to match the refusal column.
            boxText = message->text() + u'\n' + message->informativeText();
            box->close();
          });
        NumInput->done(ok ? QDialog::Accepted : QDialog::Rejected);
      }
    });
    Editor->btnEditSetting->click();
    // Both the list entry and the grid's value column must show the result.
    QCOMPARE(Settings[size_t(row)].Value, expected);
    QCOMPARE(Editor->dgSettings->model()->index(row, 2).data().toString(), expected);
    if (!prompt.isEmpty()) QCOMPARE(promptSeen, prompt);
    // With no refusal expected, no box opens and boxText stays empty.
    QCOMPARE(boxText, refusal);
  }

  // The value stays in the list after Cancel and shows at the next opening.
  void cancelKeepsTheEdit() {
    Editor->show();
    Editor->dgSettings->selectRow(7);
    Editor->SetTopRow(5);
    // Setting 7 is numeric, so only the numeric dialog can open here.
    AnswerNextModal([this](QWidget*) {
      NumInput->edtValue->setText("77.5");
      NumInput->done(QDialog::Accepted);
    });
    Editor->btnEditSetting->click();
    // Cancel closes the editor as Rejected, yet the value already written into the list stays
    // there.
    Editor->btnCancel->click();
    QVERIFY(Editor->isHidden());
    QCOMPARE(Editor->result(), int(QDialog::Rejected));
    QCOMPARE(Settings[7].Value, QStringLiteral("77.5"));
    // Reopening must restore the selected row and the top row as well as the value.
    Editor->show();
    QCOMPARE(Editor->dgSettings->model()->index(7, 2).data().toString(), QStringLiteral("77.5"));
    QCOMPARE(Editor->SelectedRow(), 7);
    QCOMPARE(Editor->TopRow(), 5);
  }

  void emptyListEditsNothing_data() {
    QTest::addColumn<bool>("noList");
    QTest::newRow("empty list") << false;
    QTest::newRow("no list handed over") << true;
  }
  void emptyListEditsNothing() {
    QFETCH(bool, noList);
    Settings.clear();
    // Both an empty list and a null list pointer must give an empty grid with no selection.
    if (noList) Editor->Settings = nullptr;
    Editor->show();
    QCOMPARE(Editor->dgSettings->model()->rowCount(), 0);
    QCOMPARE(Editor->SelectedRow(), -1);
    // A dialog opened by the click would be closed here, after which the
    // click returns; none must open.
    QWidget* opened = nullptr;
    // The timer polls every 20 ms during the click and closes any modal it finds. This lets the
    // click return so the comparison can fail instead of hanging.
    QTimer watcher;
    connect(&watcher, &QTimer::timeout, this, [&opened] {
      if (QWidget* modal = QApplication::activeModalWidget()) {
        opened = modal;
        modal->close();
      }
    });
    watcher.start(20);
    Editor->btnEditSetting->click();
    watcher.stop();
    QCOMPARE(opened, nullptr);
  }

 private:
  std::vector<TCNCSetting> Settings;
  std::unique_ptr<TfrmEditSettings> Editor;
  std::unique_ptr<TfrmNumInput> NumInput;
  std::unique_ptr<TfrmMaskInput> MaskInput;
  std::unique_ptr<TfrmBoolInput> BoolInput;
};

QTEST_MAIN(TestEditSettings)
#include "tst_editsettings.moc"
