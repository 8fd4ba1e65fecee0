#include "frminputstring.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace {

// Eleven cells of 98 pixels need 1078 of the keyboard panel: it reaches 2
// pixels further left and 3 further right than the value field, so that the
// keys, drawn 2 pixels inside their cells, line up with the field and none is
// cut off at the right.
const TKeyboardDialogDesign kDesign{QStringLiteral("frmInputString"),
                                    QStringLiteral("Input String"),
                                    QSize(1087, 606),
                                    QRect(8, 8, 1073, 54),
                                    QRect(8, 64, 1073, 111),
                                    QRect(6, 184, 1078, 417),
                                    43,
                                    QStringLiteral("kbdlayout.txt"),
                                    11,
                                    5};

}  // namespace

TfrmInputString::TfrmInputString(QWidget* parent) : TKeyboardDialog(kDesign, parent) {}

bool TfrmInputString::Execute(const QString& prompt, QString& value) {
  if (!prompt.isEmpty()) setWindowTitle(prompt);
  return ExecuteWith(value);
}

void TfrmInputString::SetKeyboardAnimation(bool value) {
  Keyboard->Animate = value;
}

void TfrmInputString::KeyboardKey(const QString& text, TKeyKind kind) {
  switch (kind) {
    case kkChar:
      if (!text.isEmpty()) TypeAtCaret(text.front());
      break;
    case kkEnter:
      accept();
      break;
    case kkCancel:
      reject();
      break;
    case kkBackspace:
      Backspace();
      break;
    case kkShift:
    case kkLanguage:
      break;
  }
}

void TfrmInputString::PhysicalKey(const QKeyEvent& event) {
  switch (event.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      accept();
      return;
    case Qt::Key_Escape:
      reject();
      return;
    case Qt::Key_Backspace:
      Backspace();
      return;
    case Qt::Key_Left:
      edtValue->cursorBackward(false);
      return;
    case Qt::Key_Right:
      edtValue->cursorForward(false);
      return;
    case Qt::Key_End:
      edtValue->end(false);
      return;
    case Qt::Key_Home:
    case Qt::Key_Delete:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Insert:
    case Qt::Key_CapsLock:
    case Qt::Key_Tab:
      return;
    default:
      break;
  }
  // Every other key types the first character it produces, when printable,
  // with the keyboard's present state (Shift, Caps Lock, input language).
  const QString text = event.text();
  if (!text.isEmpty() && text.front().isPrint()) TypeAtCaret(text.front());
}
