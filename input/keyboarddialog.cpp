#include "keyboarddialog.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

#include "dialogbuttons.h"
#include "labeldrag.h"
#include "promptlabel.h"
#include "tahomafont.h"

namespace {

constexpr int kValuePixels = 85;
constexpr int kWayOutWidth = 120;

// The value field never selects its text on gaining the focus, whatever
// brought the focus (showing, a window activated, a tab).
class TValueField : public QLineEdit {
 public:
  using QLineEdit::QLineEdit;

 protected:
  void focusInEvent(QFocusEvent* event) override {
    QFocusEvent plain(event->type(), Qt::OtherFocusReason);
    QLineEdit::focusInEvent(&plain);
  }
};

}  // namespace

TKeyboardDialog::TKeyboardDialog(const TKeyboardDialogDesign& design, QWidget* parent)
    : QDialog(parent) {
  setObjectName(design.Name);
  setWindowTitle(design.Caption);
  setFixedSize(design.ClientSize);

  lblCaption = new TPromptLabel(QStringLiteral("lblCaption"), 43, design.PromptRect, this);
  TLabelDrag::Enable(lblCaption);

  // Black on white in every skin, so the value reads at a glance.
  edtValue = new TValueField(this);
  edtValue->setObjectName(QStringLiteral("edtValue"));
  edtValue->setGeometry(design.ValueRect);
  edtValue->setFont(TahomaFont(kValuePixels, false));
  edtValue->setStyleSheet(
      QStringLiteral("QLineEdit { background: white; color: black; border: 2px solid #8a8f98;"
                     " border-radius: 6px; padding: 0 10px; selection-background-color: #3874c8;"
                     " selection-color: white; }"));
  edtValue->setContextMenuPolicy(Qt::NoContextMenu);
  edtValue->setAcceptDrops(false);
  // Typing comes only as key presses, which the dialog handles itself.
  edtValue->setAttribute(Qt::WA_InputMethodEnabled, false);
  edtValue->installEventFilter(this);

  spnKeyboard = new QFrame(this);
  spnKeyboard->setObjectName(QStringLiteral("spnKeyboard"));
  spnKeyboard->setFrameShape(QFrame::NoFrame);
  spnKeyboard->setGeometry(design.KeyboardRect);
  spnKeyboard->setFont(TahomaFont(design.KeyPixels, false));
  // Keys are drawn 2 pixels inside their cells; a touch anywhere in the
  // cell still counts.
  spnKeyboard->setStyleSheet(QStringLiteral("QPushButton { margin: 2px; }"));

  // Right-aligned in the prompt row, Cancel last.
  const QRect prompt = design.PromptRect;
  btnCancel = MakeDialogButton(this, QStringLiteral("btnCancel"), QStringLiteral("Cancel"));
  btnCancel->setGeometry(prompt.right() + 1 - kWayOutWidth, prompt.top(), kWayOutWidth,
                         prompt.height());
  btnEnter = MakeDialogButton(this, QStringLiteral("btnEnter"), QStringLiteral("Enter"));
  btnEnter->setGeometry(btnCancel->x() - 8 - kWayOutWidth, prompt.top(), kWayOutWidth,
                        prompt.height());
  connect(btnEnter, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

  Keyboard = std::make_unique<TSimpleKeyboard>(spnKeyboard);
  Keyboard->SetGrid(design.Columns, design.Rows);
  Keyboard->LoadFromFile(design.LayoutFile);
  Keyboard->OnKey = [this](const QString& text, TKeyKind kind) { KeyboardKey(text, kind); };
  Keyboard->OnLayoutShown = [this] { KeepWayOut(); };
  KeepWayOut();
}

void TKeyboardDialog::KeepWayOut() {
  btnEnter->setVisible(!Keyboard->VisibleLayoutHas(kkEnter));
  btnCancel->setVisible(!Keyboard->VisibleLayoutHas(kkCancel));
  btnEnter->raise();
  btnCancel->raise();
}

TKeyboardDialog::~TKeyboardDialog() = default;

bool TKeyboardDialog::ExecuteWith(QString& value) {
  edtValue->setText(value);
  if (exec() != QDialog::Accepted) return false;
  value = edtValue->text();
  return true;
}

void TKeyboardDialog::TypeAtCaret(QChar character) {
  edtValue->insert(QString(character));
}

void TKeyboardDialog::Backspace() {
  edtValue->backspace();
}

void TKeyboardDialog::showEvent(QShowEvent* event) {
  lblCaption->SetPrompt(windowTitle());
  edtValue->setFocus(Qt::OtherFocusReason);
  edtValue->deselect();
  edtValue->end(false);
  QDialog::showEvent(event);
}

void TKeyboardDialog::keyPressEvent(QKeyEvent* event) {
  PhysicalKey(*event);
  event->accept();
}

bool TKeyboardDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched != edtValue) return QDialog::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::ShortcutOverride:
      // No shortcut takes a key from the dialog: it arrives as a key press.
      event->accept();
      return true;
    case QEvent::KeyPress:
      PhysicalKey(*static_cast<QKeyEvent*>(event));
      return true;
    default:
      return false;
  }
}
