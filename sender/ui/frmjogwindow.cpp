/*
 * Builds the jog cross and repeats jog commands while a direction button is held. A hold tracker
 * reports press and release; a press records the axis word, the step and the starting machine
 * position, then the 200 ms timer sends one increment per tick as long as the sent distance leads
 * the measured travel by no more than two steps. A release stops that timer and sends the jog
 * cancel, and if jog lines are still unanswered a 10 ms timer sends the cancel once more after
 * they are answered. UpdateJogDisplay turns setting 25 and the slider's percent into the feed used
 * by every increment.
 */
#include "frmjogwindow.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>

#include "cnc.h"
#include "gcodesender.h"
#include "holdtracker.h"
#include "manualformat.h"
#include "manualpictures.h"
#include "panelwidgets.h"
#include "picturebutton.h"
#include "tahomafont.h"
#include "trackbar.h"

namespace {

// Axis word formats of the four buttons, and which way each moves.
struct TJogDirection {
  const char* format;  // "X-%.2f" and so on
  char axis;
  int sign;
};

// The direction index stored on each button picks from these four in this order: 0 X minus, 1 X
// plus, 2 Z minus, 3 Z plus.
constexpr TJogDirection XMinus{"X-", 'X', -1};
constexpr TJogDirection XPlus{"X", 'X', 1};
constexpr TJogDirection ZMinus{"Z-", 'Z', -1};
constexpr TJogDirection ZPlus{"Z", 'Z', 1};

const char* const DirectionProperty = "jogDirection";

const TJogDirection& DirectionOf(const QAbstractButton* button) {
  static const TJogDirection* const all[] = {&XMinus, &XPlus, &ZMinus, &ZPlus};
  // qBound keeps a stray property inside the table; a button without it reads 0 and counts as X
  // minus.
  return *all[qBound(0, button->property(DirectionProperty).toInt(), 3)];
}

}  // namespace

TfrmJogWindow::TfrmJogWindow(QWidget* parent)
    : QDialog(parent), ilJog(QStringLiteral("ilJog"), QSize(128, 128), 4) {
  SetUpPanelWindow(this, QStringLiteral("frmJogWindow"), QStringLiteral("Jog"), 43);
  BuildJogPictures(ilJog);
  lblCaption = MakeCentredLabel(this, QStringLiteral("lblCaption"), QStringLiteral("CNC Jog panel"),
                                QRect(12, 7, 573, 58));

  struct TPlace {
    TPictureButton** button;
    const char* name;
    const char* caption;
    QRect geometry;
    int picture;
    int direction;
  };
  // The last field is the index into the direction table, the one before it the picture in ilJog.
  const TPlace places[] = {
      {&btnJogXB, "btnJogXB", "X -", {216, 80, 161, 161}, 1, 0},
      {&btnJogZB, "btnJogZB", "Z -", {24, 272, 161, 161}, 0, 2},
      {&btnJogZF, "btnJogZF", "Z +", {408, 272, 161, 161}, 2, 3},
      {&btnJogXF, "btnJogXF", "X +", {216, 464, 161, 161}, 3, 1},
  };
  Holds = new THoldTracker(this);
  Holds->OnPress = [this](QAbstractButton* button) { JogButtonPressed(button); };
  Holds->OnRelease = [this] { JogButtonReleased(); };
  for (const TPlace& place : places) {
    auto* button = new TPictureButton(this);
    button->setObjectName(QString::fromLatin1(place.name));
    button->setToolTip(QString::fromLatin1(place.caption));
    button->setAccessibleName(QString::fromLatin1(place.caption));
    button->SetImages(&ilJog, place.picture);
    button->setGeometry(place.geometry);
    button->setProperty(DirectionProperty, place.direction);
    Holds->Watch(button);
    *place.button = button;
  }

  btnJogValue = MakeTextButton(this, QStringLiteral("btnJogValue"), FormatJogStep(JogStep),
                               QRect(216, 272, 160, 161));
  connect(btnJogValue, &QPushButton::clicked, this, [this] { btnJogValueClick(); });

  lblJogFeed = new QLabel(this);
  lblJogFeed->setObjectName(QStringLiteral("lblJogFeed"));
  lblJogFeed->move(12, 631);

  tbJogFeed = new TTrackBar(QStringLiteral("tbJogFeed"), this);
  tbJogFeed->setGeometry(8, 690, 473, 103);
  tbJogFeed->setRange(0, 100);
  tbJogFeed->setValue(50);
  tbJogFeed->setTickInterval(10);
  tbJogFeed->setSingleStep(10);
  tbJogFeed->setPageStep(10);
  tbJogFeed->SetThumbLength(80);
  connect(tbJogFeed, &QSlider::valueChanged, this, [this] { UpdateJogDisplay(); });

  btnClose = MakePictureButton(this, QStringLiteral("btnClose"), QStringLiteral("ilButtons64"),
                               QStringLiteral("64_exit"), QRect(510, 715, 81, 81));
  connect(btnClose, &QAbstractButton::clicked, this, [this] { accept(); });

  tmrJog.OnTimer = [this] { tmrJogTimer(); };
  tmrCancelAgain.OnTimer = [this] { tmrCancelAgainTimer(); };
}

TfrmJogWindow::~TfrmJogWindow() {
  // Stops both timers first, so no tick calls back into a window that is being torn down.
  tmrJog.Stop();
  tmrCancelAgain.Stop();
}

void TfrmJogWindow::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  UpdateJogDisplay();
}

void TfrmJogWindow::UpdateJogDisplay() {
  if (!isVisible()) return;
  btnJogValue->setText(FormatJogStep(JogStep));
  const TCNC* cnc = GCodeSender ? GCodeSender->CNC : nullptr;
  const TSettingNumber seekRate = ReadSettingNumber(cnc, QStringLiteral("25"));
  JogFeedKnown = seekRate.Known;
  // Without the setting JogFeed is 0, and tmrJogTimer sends nothing until a later call finds the
  // setting.
  if (!JogFeedKnown) {
    JogFeed = 0;
    ShowFeedProblem(QStringLiteral("Jog feed unknown: %1").arg(seekRate.Problem));
    return;
  }
  // Setting 25 at 1000 mm/min with the slider at 30 gives 300 mm/min.
  JogFeed = seekRate.Value * tbJogFeed->value() / 100.0;
  // Undoes the fixed width and wrapping that ShowFeedProblem sets, so the feed line sizes to its
  // text again.
  lblJogFeed->setWordWrap(false);
  lblJogFeed->setMinimumWidth(0);
  lblJogFeed->setMaximumWidth(QWIDGETSIZE_MAX);
  const QString text = FormatJogFeed(JogFeed, tbJogFeed->value());
  // 43 px as designed; a feed of four digits gets smaller letters rather
  // than running off the panel.
  QFont feedFont = font();
  const int room = width() - lblJogFeed->x() - 8;
  // Shrinks one pixel at a time but not below 21 px, the size of the problem note; a text that
  // still does not fit stays at 21.
  while (feedFont.pixelSize() > 21 && QFontMetrics(feedFont).horizontalAdvance(text) > room)
    feedFont.setPixelSize(feedFont.pixelSize() - 1);
  lblJogFeed->setFont(feedFont);
  lblJogFeed->setText(text);
  lblJogFeed->adjustSize();
}

// The note is longer than the feed line; it goes in smaller letters so that
// it fits the panel's width.
void TfrmJogWindow::ShowFeedProblem(const QString& problem) {
  lblJogFeed->setFont(TahomaFont(21, false));
  lblJogFeed->setWordWrap(true);
  lblJogFeed->setText(problem);
  lblJogFeed->setFixedWidth(576);
  lblJogFeed->adjustSize();
}

void TfrmJogWindow::btnJogValueClick() {
  // Cycles 0.01, 0.1, 1 mm: the tenfold step past 1 returns to 0.01.
  JogStep = JogStep * 10;
  if (JogStep > 1) JogStep = 0.01;
  UpdateJogDisplay();
}

void TfrmJogWindow::JogButtonPressed(QAbstractButton* button) {
  const TJogDirection& direction = DirectionOf(button);
  tmrCancelAgain.Stop();  // this hold's own release takes care of its lines
  tmrJog.Start();
  JogAxisText = QLatin1String(direction.format) + FormatJogStep(JogStep);
  HeldButton = button;
  HeldStep = JogStep;
  SentDistance = 0;
  // HeldButton is set first because HeldAxisPosition takes the axis from it; this start is the
  // origin from which TooFarAhead measures travel.
  StartPosition = HeldAxisPosition();
}

void TfrmJogWindow::JogButtonReleased() {
  tmrJog.Stop();
  JogAxisText.clear();
  HeldButton = nullptr;
  if (!GCodeSender) return;
  // The cancel goes out on every release, even when nothing was sent during the hold.
  GCodeSender->JogCancel();
  if (JogLinesUnanswered()) {
    CancelAgainTicks = 0;
    tmrCancelAgain.Start();
  }
}

bool TfrmJogWindow::JogLinesUnanswered() const {
  return GCodeSender && GCodeSender->CommandPending(QStringLiteral("#jog"));
}

void TfrmJogWindow::tmrCancelAgainTimer() {
  // 200 ticks of 10 ms give up after two seconds without a second cancel.
  if (!GCodeSender || ++CancelAgainTicks > 200) {
    tmrCancelAgain.Stop();
    return;
  }
  if (JogLinesUnanswered()) return;
  tmrCancelAgain.Stop();
  // Sent only once the last jog line is answered, so it also stops a motion that such a line
  // started after the first cancel.
  GCodeSender->JogCancel();
}

void TfrmJogWindow::EndHold() {
  Holds->End();
}

bool TfrmJogWindow::Holding() const {
  return Holds->Holding();
}

double TfrmJogWindow::HeldAxisPosition() const {
  if (!HeldButton || !GCodeSender || !GCodeSender->CNC) return 0;
  const TAxisTriple& position = GCodeSender->CNC->MachinePos;
  return DirectionOf(HeldButton).axis == 'X' ? position.X : position.Z;
}

bool TfrmJogWindow::TooFarAhead() const {
  // The sign makes travel toward the minus side count as positive. With a 0.1 step, three
  // increments sent (0.3) and the machine 0.05 along, the lead 0.25 exceeds 0.2 and the tick sends
  // nothing; the 1e-9 lets a lead of exactly two steps pass despite rounding.
  const double travelled = DirectionOf(HeldButton).sign * (HeldAxisPosition() - StartPosition);
  return SentDistance - travelled > 2 * HeldStep + 1e-9;
}

void TfrmJogWindow::tmrJogTimer() {
  const TCNC* cnc = GCodeSender ? GCodeSender->CNC : nullptr;
  if (!cnc || !cnc->Connected()) {
    EndHold();  // nothing can reach the controller; stop repeating
    return;
  }
  if (JogAxisText.isEmpty() || !HeldButton) return;
  if (!JogFeedKnown) UpdateJogDisplay();  // the setting may have come meanwhile
  if (!JogFeedKnown || TooFarAhead()) return;
  // SentDistance grows only when Jog reports the line as sent, so a refused line adds no lead.
  if (GCodeSender->Jog(JogAxisText, JogFeed)) SentDistance += HeldStep;
}
