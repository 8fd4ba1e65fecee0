/*
 * Builds the spindle panel and moves state between its widgets and the sender. On each show,
 * FormShow reads settings 30 and 31 as the slider's maximum and minimum, places the slider at the
 * last reported speed and lights the button matching the reported direction. Without both numbers
 * the slider is disabled and the speed label explains why. Releasing the slider sends its value as
 * the new speed. Both direction buttons go through ToggleDirection, which either stops the spindle
 * or starts it.
 */
#include "frmspindlesetup.h"

#include <QLabel>
#include <cmath>

#include "cnc.h"
#include "gcodesender.h"
#include "manualformat.h"
#include "panelwidgets.h"
#include "picturebutton.h"
#include "tahomafont.h"
#include "trackbar.h"

TfrmSpindleSetup::TfrmSpindleSetup(QWidget* parent) : QDialog(parent) {
  SetUpPanelWindow(this, QStringLiteral("frmSpindleSetup"), QStringLiteral("Spindle setup"), 21);

  lblCaption = MakeCentredLabel(this, QStringLiteral("lblCaption"),
                                QStringLiteral("Spindle manual setup"), QRect(8, 8, 577, 52), 43);
  lblSpindleSpeed = MakeCentredLabel(this, QStringLiteral("lblSpindleSpeed"), QString(),
                                     QRect(24, 104, 545, 52), 43);

  tbSpindleSpeed = new TTrackBar(QStringLiteral("tbSpindleSpeed"), this);
  tbSpindleSpeed->setGeometry(48, 184, 481, 103);
  tbSpindleSpeed->setTickInterval(30);
  tbSpindleSpeed->setSingleStep(10);
  tbSpindleSpeed->setPageStep(10);
  tbSpindleSpeed->SetThumbLength(80);
  // The speed goes out only on release, so dragging does not send a command for every step.
  tbSpindleSpeed->OnMouseUp = [this] { tbSpindleSpeedMouseUp(); };

  lblSpindleSpeedMin = MakeCentredLabel(this, QStringLiteral("lblSpindleSpeedMin"), QString(),
                                        QRect(32, 288, 97, 25));
  lblSpindleSpeedMax = MakeCentredLabel(this, QStringLiteral("lblSpindleSpeedMax"), QString(),
                                        QRect(448, 296, 105, 25));

  btnCW = MakePictureButton(this, QStringLiteral("btnCW"), QStringLiteral("ilButtons128"),
                            QStringLiteral("128_spindel_l"), QRect(56, 352, 201, 209));
  btnCW->setToolTip(QStringLiteral("CW"));
  connect(btnCW, &QAbstractButton::clicked, this, [this] { btnCWClick(); });
  btnCCW = MakePictureButton(this, QStringLiteral("btnCCW"), QStringLiteral("ilButtons128"),
                             QStringLiteral("128_spindel_r"), QRect(336, 352, 201, 209));
  btnCCW->setToolTip(QStringLiteral("CCW"));
  connect(btnCCW, &QAbstractButton::clicked, this, [this] { btnCCWClick(); });

  btnClose = MakePictureButton(this, QStringLiteral("btnClose"), QStringLiteral("ilButtons64"),
                               QStringLiteral("64_exit"), QRect(492, 704, 92, 85));
  connect(btnClose, &QAbstractButton::clicked, this, [this] { accept(); });
}

void TfrmSpindleSetup::showEvent(QShowEvent* event) {
  // FormShow runs before the base show event, so the widgets hold fresh values when the dialog
  // appears.
  FormShow();
  QDialog::showEvent(event);
}

void TfrmSpindleSetup::FormShow() {
  const TCNC* cnc = GCodeSender ? GCodeSender->CNC : nullptr;
  // The end labels show the settings' text as the controller gives it, even when ReadSettingNumber
  // below finds no usable number in it.
  lblSpindleSpeedMax->setText(cnc ? cnc->GetSettingValue(QStringLiteral("30")) : QString());
  lblSpindleSpeedMin->setText(cnc ? cnc->GetSettingValue(QStringLiteral("31")) : QString());

  const TSettingNumber maximum = ReadSettingNumber(cnc, QStringLiteral("30"));
  const TSettingNumber minimum = ReadSettingNumber(cnc, QStringLiteral("31"));
  SpeedRangeKnown = maximum.Known && minimum.Known;
  tbSpindleSpeed->setEnabled(SpeedRangeKnown);
  if (SpeedRangeKnown) {
    // Rounding is half-to-even: a setting of 2400.5 gives 2400, and one of 2401.5 gives 2402.
    tbSpindleSpeed->setMaximum(RoundHalfEvenToInt(maximum.Value));
    tbSpindleSpeed->setMinimum(RoundHalfEvenToInt(minimum.Value));
    // A speed outside the range puts the slider at the nearer end.
    const double speed = cnc->SpindleSpeed;
    // With a range of 0 to 24000, a reported 30000 puts the slider at 24000, 123.5 puts it at 124,
    // and NaN puts it at the minimum, 0.
    const double kept = std::isnan(speed)
                            ? tbSpindleSpeed->minimum()
                            : qBound(double(tbSpindleSpeed->minimum()), RoundHalfEven(speed),
                                     double(tbSpindleSpeed->maximum()));
    tbSpindleSpeed->setValue(int(kept));
    UpdateSpeedLabel();
  } else {
    ShowRangeProblem(QStringLiteral("Speed range unknown: %1")
                         .arg(maximum.Known ? minimum.Problem : maximum.Problem));
  }

  // Direction 1 lights CW and 2 lights CCW; any other value, or a missing CNC, leaves both buttons
  // unlit.
  const quint8 direction = cnc ? cnc->SpindleDirection : 0;
  btnCW->SetPressed(direction == 1);
  btnCCW->SetPressed(direction == 2);
}

void TfrmSpindleSetup::UpdateSpeedLabel() {
  // Font and wrapping are set again each time because ShowRangeProblem may have switched the label
  // to smaller, wrapped text.
  lblSpindleSpeed->setFont(TahomaFont(43, false));
  lblSpindleSpeed->setWordWrap(false);
  lblSpindleSpeed->setText(FormatSpindleSpeedLine(tbSpindleSpeed->value()));
}

// The note is longer than the speed line; smaller letters keep it inside.
void TfrmSpindleSetup::ShowRangeProblem(const QString& problem) {
  lblSpindleSpeed->setFont(TahomaFont(21, false));
  lblSpindleSpeed->setWordWrap(true);
  lblSpindleSpeed->setText(problem);
}

// Each button starts its direction from standstill and stops the spindle
// when either is down; a spindle turning with neither down is left alone.
void TfrmSpindleSetup::ToggleDirection(TPictureButton* pressed, TPictureButton* other,
                                       void (TGCodeSender::*start)()) {
  if (!GCodeSender || !GCodeSender->CNC) return;
  // The lit buttons, not the reported speed, choose the stop branch. Clicking CW while CCW is lit
  // sends a stop, not a reverse, and a second click is needed to start CW.
  if (btnCW->Pressed() || btnCCW->Pressed()) {
    GCodeSender->SpindleStop();
    btnCW->SetPressed(false);
    btnCCW->SetPressed(false);
  } else if (GCodeSender->CNC->SpindleSpeed == 0) {
    // The buttons are lit before the start command is sent, whatever the sender then does with it.
    pressed->SetPressed(true);
    other->SetPressed(false);
    (GCodeSender->*start)();
  }
}

void TfrmSpindleSetup::btnCWClick() {
  ToggleDirection(btnCW, btnCCW, &TGCodeSender::SpindleCW);
}

void TfrmSpindleSetup::btnCCWClick() {
  ToggleDirection(btnCCW, btnCW, &TGCodeSender::SpindleCCW);
}

void TfrmSpindleSetup::tbSpindleSpeedMouseUp() {
  // Besides the missing sender, an unknown range keeps a meaningless slider value from being sent.
  if (!GCodeSender || !SpeedRangeKnown) return;
  GCodeSender->SetSpindleSpeed(tbSpindleSpeed->value());
  UpdateSpeedLabel();
}
