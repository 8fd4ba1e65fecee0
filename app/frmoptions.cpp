/*
 * Builds the Options dialog and turns the operator's moves into calls of OnBlendChange,
 * OnColorsChange and OnButtonsChange, which the opener sets. Every callback is held back while
 * Loading is true: the opener sets it before putting its values in the controls, and showEvent
 * clears it after refilling the skin list, so filling the controls sends nothing back. The blend
 * slider reports on every value change, the colour sliders only when the mouse or a moving key is
 * let go, and each box on every toggle. A skin chosen in the list goes straight to the skin layer.
 */
#include "frmoptions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QStyledItemDelegate>

#include "buttonpictures.h"
#include "panelwidgets.h"
#include "picturebutton.h"
#include "skinlayer.h"
#include "tahomafont.h"
#include "themeicons.h"
#include "trackbar.h"

namespace {

// Height of each row in the skin list's drop-down, given to every item as its size hint in
// FillSkinList.
constexpr int SkinRowHeight = 28;
// "Spindle CW manual" with its box is wider than 233 pixels at this font: the
// boxes of the left column reach to just before the right column.
constexpr int LeftBoxWidth = 296;
// Used both where the button is made and in resizeEvent: e.g. a 600 by 800 dialog puts it at 510,
// 705, where the constructor placed it.
constexpr int CloseButtonSize = 81;
// Kept this far from the right and the bottom edge.
constexpr int CloseButtonRight = 9;
constexpr int CloseButtonBottom = 14;

// adjustSize makes the label as large as its text; a later setGeometry can override that, as for
// lblStatusBlend.
QLabel* MakeLabel(QWidget* parent, const QString& name, const QString& text, QPoint at) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  label->move(at);
  label->adjustSize();
  return label;
}

// A check mark on a button plate, from the icon theme when it has one.
QImage CloseStrip() {
  // Falls back to the drawn check when the theme has no such icon or fails to render it.
  const QString icon = ThemeIcons::FindIcon({QStringLiteral("dialog-ok-apply")});
  return MakeButtonStrip(64, [icon](QPainter& p, const QRectF& box, const QColor& ink) {
    if (icon.isEmpty() || !ThemeIcons::Render(p, icon, box, ink)) DrawnSymbols::Check(p, box, ink);
  });
}

// The keys a slider steps by; only their release applies the colours, so other keys leave the
// colours alone.
bool MovesSlider(int key) {
  switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
      return true;
    default:
      return false;
  }
}

}  // namespace

TfrmOptions::TfrmOptions(QWidget* parent)
    : QDialog(parent),
      CloseImages(QStringLiteral("ilOptionsClose"), QSize(64, 64), kButtonFrameCount) {
  SetUpPanelWindow(this, QStringLiteral("frmOptions"), QStringLiteral("Options"), 21);

  lblCaption = MakeCentredLabel(this, QStringLiteral("lblCaption"),
                                QStringLiteral("Controller options"), QRect(8, 8, 585, 57), 43);

  lblStatusBlend = MakeLabel(this, QStringLiteral("lblStatusBlend"),
                             QStringLiteral("lblStatusBlend"), QPoint(8, 80));
  // "Blend status image (100%)" is wider than the room left of the slider:
  // the percentage goes to a second line.
  lblStatusBlend->setGeometry(8, 80, 250, 54);
  lblStatusBlend->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  lblStatusBlend->setWordWrap(true);
  tbStatusBlend = MakeSlider(QStringLiteral("tbStatusBlend"), QRect(264, 64, 321, 60));
  // Connected after MakeSlider's setValue(50), so that starting value sends nothing.
  connect(tbStatusBlend, &QSlider::valueChanged, this, [this] { tbStatusBlendChange(); });

  lblSkin =
      MakeLabel(this, QStringLiteral("lblSkin"), QStringLiteral("Visual theme"), QPoint(8, 136));
  sknslctr1 = new QComboBox(this);
  sknslctr1->setObjectName(QStringLiteral("sknslctr1"));
  sknslctr1->setGeometry(176, 136, 408, 34);
  // A styled delegate draws the rows, so the per-item size hints set in FillSkinList take effect.
  sknslctr1->setItemDelegate(new QStyledItemDelegate(sknslctr1));
  sknslctr1->setFocusPolicy(Qt::NoFocus);
  // activated comes only from the operator's choice, not from setCurrentIndex, so FillSkinList and
  // SkinChosen do not call back into here.
  connect(sknslctr1, &QComboBox::activated, this,
          [this](int row) { SkinChosen(sknslctr1->itemText(row)); });

  lblBrightness = MakeLabel(this, QStringLiteral("lblBrightness"), QStringLiteral("Brightness"),
                            QPoint(8, 200));
  tbBrightness = MakeSlider(QStringLiteral("tbBrightness"), QRect(264, 184, 321, 60));
  lblHeuOffset =
      MakeLabel(this, QStringLiteral("lblHeuOffset"), QStringLiteral("HUE Offset"), QPoint(8, 280));
  tbHUEOffset = MakeSlider(QStringLiteral("tbHUEOffset"), QRect(264, 264, 321, 60));
  lblSaturation = MakeLabel(this, QStringLiteral("lblSaturation"), QStringLiteral("Saturation"),
                            QPoint(8, 352));
  tbSaturation = MakeSlider(QStringLiteral("tbSaturation"), QRect(264, 336, 321, 60));
  // All three share one handler that sends all three values, whichever slider moved.
  for (TTrackBar* colour : {tbBrightness, tbHUEOffset, tbSaturation}) {
    colour->OnMouseUp = [this] { tbSaturationMouseUp(); };
    colour->installEventFilter(this);
  }

  chkFlood = MakeCheckBox(QStringLiteral("chkFlood"), QStringLiteral("Flood enabled"),
                          QRect(8, 416, LeftBoxWidth, 41));
  chkMist = MakeCheckBox(QStringLiteral("chkMist"), QStringLiteral("Mist enabled"),
                         QRect(8, 480, LeftBoxWidth, 41));
  chkKillAlarm = MakeCheckBox(QStringLiteral("chkKillAlarm"), QStringLiteral("Kill Alarm enabled"),
                              QRect(320, 416, 257, 41));
  chkSoftReset = MakeCheckBox(QStringLiteral("chkSoftReset"), QStringLiteral("Soft Reset enabled"),
                              QRect(320, 480, 257, 41));
  chkSpindleCW = MakeCheckBox(QStringLiteral("chkSpindleCW"), QStringLiteral("Spindle CW manual"),
                              QRect(8, 544, LeftBoxWidth, 41));
  chkSpindleCCW = MakeCheckBox(QStringLiteral("chkSpindleCCW"),
                               QStringLiteral("Spindle CCW manual"), QRect(320, 544, 257, 41));

  lblBroker = new QLabel(this);
  lblBroker->setObjectName(QStringLiteral("lblBroker"));
  lblBroker->setGeometry(8, 608, 480, 84);
  lblBroker->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  lblBroker->setWordWrap(true);
  // Stays hidden until ShowBrokerState gets non-empty text.
  lblBroker->hide();

  CloseImages.Add(QStringLiteral("options_close"), CloseStrip());
  btnClose = new TPictureButton(this);
  btnClose->setObjectName(QStringLiteral("btnClose"));
  btnClose->SetImages(&CloseImages, 0);
  btnClose->setGeometry(510, 705, CloseButtonSize, CloseButtonSize);
  connect(btnClose, &QAbstractButton::clicked, this, [this] { btnCloseClick(); });
}

// Every slider runs 0 to 255 in steps of 10 and starts at 50 until the opener sets it.
TTrackBar* TfrmOptions::MakeSlider(const QString& name, const QRect& geometry) {
  auto* slider = new TTrackBar(name, this);
  slider->setGeometry(geometry);
  slider->setRange(0, 255);
  slider->setSingleStep(10);
  slider->setPageStep(10);
  slider->setTickInterval(10);
  slider->SetThumbLength(36);
  slider->setValue(50);
  return slider;
}

QCheckBox* TfrmOptions::MakeCheckBox(const QString& name, const QString& text,
                                     const QRect& geometry) {
  auto* box = new QCheckBox(text, this);
  box->setObjectName(name);
  box->setGeometry(geometry);
  // The text stands left of the box, the boxes line up on the right.
  box->setLayoutDirection(Qt::RightToLeft);
  box->setFocusPolicy(Qt::NoFocus);
  // Every box reports itself through the same handler; what changes is decided by OnButtonsChange.
  connect(box, &QCheckBox::toggled, this, [this, box] { chkFloodClick(box); });
  return box;
}

// The percentage is rounded by %.0f: 128 gives 50.2, shown as 50%, and 255 gives 100%. The text
// follows the value even while Loading; only the callback waits.
void TfrmOptions::tbStatusBlendChange() {
  lblStatusBlend->setText(
      QString::asprintf("Blend status image (%.0f%%)", tbStatusBlend->value() / 255.0 * 100));
  if (!Loading && OnBlendChange) OnBlendChange(tbStatusBlend->value());
}

void TfrmOptions::tbSaturationMouseUp() {
  if (!Loading && OnColorsChange)
    OnColorsChange(tbBrightness->value(), tbHUEOffset->value(), tbSaturation->value());
}

void TfrmOptions::chkFloodClick(QWidget* control) {
  if (!Loading && OnButtonsChange) OnButtonsChange(control);
}

// FormShow runs before the base show, so the list is full and Loading is cleared before the dialog
// appears.
void TfrmOptions::showEvent(QShowEvent* event) {
  FormShow();
  QDialog::showEvent(event);
}

void TfrmOptions::ShowBrokerState(const QString& text) {
  lblBroker->setText(text);
  lblBroker->setVisible(!text.isEmpty());
}

// The list is refilled on each show, so it matches the skins and the current skin the layer has
// now.
void TfrmOptions::FormShow() {
  FillSkinList();
  Loading = false;
}

void TfrmOptions::btnCloseClick() {
  accept();
}

void TfrmOptions::FillSkinList() {
  const TSkinLayer& skin = TSkinLayer::Instance();
  // If the current skin's name is not in the list, findText gives -1 and the box shows no
  // selection.
  sknslctr1->clear();
  for (const QString& name : skin.SkinNames()) {
    sknslctr1->addItem(name);
    sknslctr1->setItemData(sknslctr1->count() - 1, QSize(0, SkinRowHeight), Qt::SizeHintRole);
  }
  sknslctr1->setCurrentIndex(sknslctr1->findText(skin.SkinName()));
}

// The box is set from the name the layer reports afterwards, so if the layer does not take the
// chosen name, the list still shows the skin in force.
void TfrmOptions::SkinChosen(const QString& name) {
  TSkinLayer::Instance().SetSkinName(name);
  sknslctr1->setCurrentIndex(sknslctr1->findText(TSkinLayer::Instance().SkinName()));
}

// Keeps the Close button at the same distance from the bottom-right corner at any size.
void TfrmOptions::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  btnClose->move(width() - CloseButtonSize - CloseButtonRight,
                 height() - CloseButtonSize - CloseButtonBottom);
}

// The arrow keys move a colour slider in steps; letting the key go applies
// the colours as a lifted finger does.
bool TfrmOptions::eventFilter(QObject* watched, QEvent* event) {
  // Auto-repeats are skipped, so holding a key moves the slider many steps but applies the colours
  // once, when it is let go.
  if (event->type() == QEvent::KeyRelease) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (!key->isAutoRepeat() && MovesSlider(key->key())) tbSaturationMouseUp();
  }
  // The event is passed on, never swallowed, so the slider still gets its keys.
  return QDialog::eventFilter(watched, event);
}
