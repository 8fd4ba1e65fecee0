/*
 * Runs the numeric pad dialog on top of TKeyboardDialog, using a 4 by 5 key grid loaded from
 * kbdnumpad.txt. Touched keys arrive in KeyboardKey and physical presses in PhysicalKey. Both edit
 * edtValue only through TypeAtCaret, Backspace or setText. done fills an empty field with "0"
 * before any close, so after OK Execute hands back a number text rather than an empty one.
 */
#include "frmnuminput.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace {

const TKeyboardDialogDesign kDesign{QStringLiteral("frmNumInput"),
                                    QStringLiteral("Numeric Input"),
                                    QSize(585, 697),
                                    QRect(16, 8, 553, 60),
                                    QRect(16, 72, 553, 111),
                                    QRect(16, 200, 553, 481),
                                    64,
                                    QStringLiteral("kbdnumpad.txt"),
                                    4,
                                    5};

}  // namespace

TfrmNumInput::TfrmNumInput(QWidget* parent) : TKeyboardDialog(kDesign, parent) {
  Keyboard->ShowLayout(0);
}

bool TfrmNumInput::Execute(const QString& prompt, QString& value) {
  setWindowTitle(prompt);
  return ExecuteWith(value);
}

void TfrmNumInput::done(int result) {
  // Runs on accept and reject alike. Only OK returns the text, though, so Cancel still leaves the
  // caller's value unchanged.
  if (edtValue->text().isEmpty()) edtValue->setText(QStringLiteral("0"));
  TKeyboardDialog::done(result);
}

void TfrmNumInput::TypePoint() {
  // Keeps at most one point in the field: after "1.5", a second "." is ignored.
  if (!edtValue->text().contains(u'.')) TypeAtCaret(u'.');
}

void TfrmNumInput::KeyboardKey(const QString& text, TKeyKind kind) {
  switch (kind) {
    case kkEnter:
      accept();
      return;
    case kkCancel:
      reject();
      return;
    case kkBackspace:
      Backspace();
      return;
    case kkShift:
    case kkLanguage:
      return;
    case kkChar:
      break;
  }
  QString value = edtValue->text();
  if (text == QLatin1String(".")) {
    TypePoint();
  } else if (text == QLatin1String("-")) {
    // The sign always goes in front of the whole text, at most once: "12" becomes "-12", and a
    // second "-" does nothing.
    if (value.contains(u'-')) return;
    edtValue->setText(u'-' + value);
  } else if (text == QLatin1String("+")) {
    // Removes the minus itself, never a digit of a text the caller passed.
    const qsizetype minus = value.indexOf(u'-');
    if (minus < 0) return;
    // "-12" becomes "12"; a text without a minus is left as it is.
    edtValue->setText(value.remove(minus, 1));
  } else if (text == QLatin1String("AC")) {
    // A field cleared here turns into "0" if the dialog is closed straight away.
    edtValue->clear();
  } else if (!text.isEmpty()) {
    // Digit keys, and any other label, type their first character at the caret.
    TypeAtCaret(text.front());
  }
}

// Keys not handled below, such as letters and arrows, are dropped without changing the field.
void TfrmNumInput::PhysicalKey(const QKeyEvent& event) {
  const int key = event.key();
  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    accept();
  } else if (key == Qt::Key_Escape) {
    reject();
  } else if (key == Qt::Key_Backspace) {
    Backspace();
  } else if (key >= Qt::Key_0 && key <= Qt::Key_9) {
    // The main block's digits and, as well, the keypad's.
    TypeAtCaret(QChar(u'0' + (key - Qt::Key_0)));
  } else if (key == Qt::Key_Period ||
             (key == Qt::Key_Comma && event.modifiers().testFlag(Qt::KeypadModifier))) {
    // The keypad's decimal key reads "," under some keyboard layouts; the
    // panel's numbers always take a point.
    TypePoint();
  }
}
