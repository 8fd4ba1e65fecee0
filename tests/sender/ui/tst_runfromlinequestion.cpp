// The question before a run from a chosen line: what it shows, the safe X
// changed through the numeric dialog, and its answers.
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

#include "answermodal.h"
#include "frmnuminput.h"
#include "frmrunfromline.h"
#include "keeppicture.h"
#include "programlines.h"
#include "promptlabel.h"

namespace {

// Line 6 starts at X-20 Z-0.5 after the facing feed; the program went up to X0.
TRunFromLinePlan FacingPlan() {
  return PlanRunFromLine(
      ProgramLines("G21 G18 G90\nG0 X0 Z0\nT1\nM3 S800\nG0 X0 Z-0.5\nG1 X-20 F150\nG0 Z0"), 6, -20,
      nullptr);
}

}  // namespace

class TestRunFromLineQuestion : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    NumInput = std::make_unique<TfrmNumInput>();
    Question = std::make_unique<TfrmRunFromLine>();
    Question->frmNumInput = NumInput.get();
  }
  void cleanup() {
    Question.reset();
    NumInput.reset();
  }

  // Boring needs a smaller safe X: typed in the numeric dialog, it is shown
  // in the approach at once and comes back in the confirmed plan.
  void safeXTypedAndConfirmed() {
    TRunFromLinePlan plan = FacingPlan();
    Question->TimeText = QStringLiteral("Machine time from here 0:00:09 of 0:00:10");
    QString shown, prompt, shownAfter;
    AnswerNextModal([&](QWidget*) {
      shown = Question->memCommands->toPlainText();
      AnswerNextModal([&](QWidget*) {
        prompt = NumInput->lblCaption->text();
        NumInput->edtValue->setText(QStringLiteral("-25.5"));
        NumInput->done(QDialog::Accepted);
      });
      Question->btnSafeX->click();
      shownAfter = Question->memCommands->toPlainText();
      KeepPicture(Question.get(), QStringLiteral("runfromline"));
      Question->btnOk->click();
    });
    QVERIFY(Question->Execute(plan));
    QCOMPARE(Question->lblCaption->text(), QStringLiteral("Run from line 6?"));
    QCOMPARE(Question->lblTime->text(),
             QStringLiteral("Machine time from here 0:00:09 of 0:00:10"));
    QCOMPARE(shown, QStringLiteral("Tool change first: T1\nModes:\nG21 G18 G54\nS800 M3\nM9\n"
                                   "Approach:\nG90 G0 X0.000\nG0 Z-0.500\nG1 X-20.000 F150\n"
                                   "Then:\nG90 G1 F150"));
    QCOMPARE(prompt, QStringLiteral("Safe X (mm)"));
    QVERIFY(shownAfter.contains(QStringLiteral("G90 G0 X-25.500\n")));
    QCOMPARE(Question->btnSafeX->text(), QStringLiteral("Safe X: -25.500 mm"));
    QCOMPARE(plan.SafeX, -25.5);
    QCOMPARE(plan.Approach.first(), QStringLiteral("G90 G0 X-25.500"));
  }

  void cancelLeavesThePlan() {
    TRunFromLinePlan plan = FacingPlan();
    AnswerNextModal([&](QWidget*) {
      AnswerNextModal([&](QWidget*) {
        NumInput->edtValue->setText(QStringLiteral("5"));
        NumInput->done(QDialog::Accepted);
      });
      Question->btnSafeX->click();
      Question->btnCancel->click();
    });
    QVERIFY(!Question->Execute(plan));
    QCOMPARE(plan.SafeX, 0.0);
    QCOMPARE(plan.Approach.first(), QStringLiteral("G90 G0 X0.000"));
  }

  // A text that is not a number is refused with a box; the safe X stays.
  void notANumberIsRefused() {
    TRunFromLinePlan plan = FacingPlan();
    QString boxText;
    AnswerNextModal([&](QWidget*) {
      AnswerNextModal([&](QWidget*) {
        AnswerNextModal([&](QWidget* box) {
          const auto* message = static_cast<QMessageBox*>(box);
          boxText = message->text() + u'\n' + message->informativeText();
          box->close();
        });
        NumInput->edtValue->setText(QStringLiteral("1.2.3"));
        NumInput->done(QDialog::Accepted);
      });
      Question->btnSafeX->click();
      Question->btnOk->click();
    });
    QVERIFY(Question->Execute(plan));
    QCOMPARE(boxText, QStringLiteral("\"1.2.3\" is not a number.\nThe safe X stays 0.000 mm."));
    QCOMPARE(plan.SafeX, 0.0);
  }

  // Where the approach cannot be worked out the safe X cannot be changed,
  // and what the operator must know is shown.
  void notesShownAndNoSafeXWithoutAStart() {
    TRunFromLinePlan plan = PlanRunFromLine(ProgramLines("G18\nM3 S100\nG0 X1 Z1"), 2, 0, nullptr);
    QString notes;
    bool safeXEnabled = true;
    AnswerNextModal([&](QWidget*) {
      notes = Question->lblNotes->text();
      safeXEnabled = Question->btnSafeX->isEnabled();
      Question->btnCancel->click();
    });
    QVERIFY(!Question->Execute(plan));
    QCOMPARE(notes,
             QStringLiteral("THE TOOL'S PLACE BEFORE LINE 2 IS NOT KNOWN: NO APPROACH MOVES"));
    QVERIFY(!safeXEnabled);
  }

 private:
  std::unique_ptr<TfrmNumInput> NumInput;
  std::unique_ptr<TfrmRunFromLine> Question;
};

QTEST_MAIN(TestRunFromLineQuestion)
#include "tst_runfromlinequestion.moc"
