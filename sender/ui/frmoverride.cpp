/*
 * Builds the override panel and turns presses into override step codes for the sender. Each feed
 * or spindle step button is registered in Steps with its axis and code and watched by the hold
 * tracker. A press stores the code in FeedCode or SpindleCode and sends one step at once. While
 * the tracker reports a hold, tmrBtn keeps calling tmrBtnTimer to resend it, and a release stops
 * the timer and clears both codes. The 100 % and rapid buttons send one command per click, and
 * ShowOverrides only rewrites the headings.
 */
#include "frmoverride.h"

#include <QLabel>
#include <QPushButton>

#include "cnc.h"
#include "gcodesender.h"
#include "holdtracker.h"
#include "manualformat.h"
#include "panelwidgets.h"
#include "picturebutton.h"

TfrmOverride::TfrmOverride(QWidget* parent) : QDialog(parent) {
  SetUpPanelWindow(this, QStringLiteral("frmOverride"), QStringLiteral("Edit override"), 43);

  Holds = new THoldTracker(this);
  // A press passes on the pressed button so FeedButtonDown can look up its step; a release needs
  // no button because it clears both codes.
  Holds->OnPress = [this](QAbstractButton* button) { FeedButtonDown(button); };
  Holds->OnRelease = [this] { FeedButtonUp(); };

  // Each row gives the pointer member to fill, the object name, caption, geometry, whether the
  // button belongs to the spindle, and the step code it sends.
  struct TStepPlace {
    QPushButton** button;
    const char* name;
    const char* caption;
    QRect geometry;
    bool spindle;
    quint8 code;
  };
  const TStepPlace steps[] = {
      {&btnFeed1d, "btnFeed1d", "-1", {16, 67, 97, 102}, false, StepMinus1},
      {&btnFeed10d, "btnFeed10d", "-10", {120, 67, 113, 102}, false, StepMinus10},
      {&btnFeed10i, "btnFeed10i", "+10", {376, 67, 113, 102}, false, StepPlus10},
      {&btnFeed1i, "btnFeed1i", "+1", {496, 67, 97, 102}, false, StepPlus1},
      {&btnSpindle1d, "btnSpindle1d", "-1", {16, 491, 97, 102}, true, StepMinus1},
      {&btnSpindle10d, "btnSpindle10d", "-10", {120, 491, 113, 102}, true, StepMinus10},
      {&btnSpindle10i, "btnSpindle10i", "+10", {376, 491, 113, 102}, true, StepPlus10},
      {&btnSpindle1i, "btnSpindle1i", "+1", {495, 491, 97, 102}, true, StepPlus1},
  };
  for (const TStepPlace& place : steps) {
    QPushButton* button = MakeTextButton(this, QString::fromLatin1(place.name),
                                         QString::fromLatin1(place.caption), place.geometry);
    // FeedButtonDown finds a button's step only through this map, so a button left out of it would
    // send StepNone.
    Steps.insert(button, {place.spindle, place.code});
    // The tracker watches this button so its presses and releases can reach FeedButtonDown and
    // FeedButtonUp through the handlers set above.
    Holds->Watch(button);
    *place.button = button;
  }

  // One command per click, no repeat.
  const auto click = [this](QPushButton* button, std::function<void(TGCodeSender&)> command) {
    // GCodeSender is read at click time, not at build time, so a sender set after construction is
    // used; with none set the click does nothing.
    connect(button, &QPushButton::clicked, this, [this, command] {
      if (GCodeSender) command(*GCodeSender);
    });
  };
  btnFeed100 = MakeTextButton(this, QStringLiteral("btnFeed100"), QStringLiteral("100"),
                              QRect(240, 67, 129, 102));
  click(btnFeed100, [](TGCodeSender& sender) { sender.FeedOverrideStep(Step100); });
  btnSpindle100 = MakeTextButton(this, QStringLiteral("btnSpindle100"), QStringLiteral("100"),
                                 QRect(240, 491, 129, 102));
  click(btnSpindle100, [](TGCodeSender& sender) { sender.SpindleOverrideStep(Step100); });
  btnRapid25 = MakeTextButton(this, QStringLiteral("btnRapid25"), QStringLiteral("25%"),
                              QRect(64, 283, 129, 102));
  // The rapid override is set by percentage directly, not through a step code.
  click(btnRapid25, [](TGCodeSender& sender) { sender.SetRapidOverride(25); });
  btnRapid50 = MakeTextButton(this, QStringLiteral("btnRapid50"), QStringLiteral("50%"),
                              QRect(240, 283, 129, 102));
  click(btnRapid50, [](TGCodeSender& sender) { sender.SetRapidOverride(50); });
  btnRapid100 = MakeTextButton(this, QStringLiteral("btnRapid100"), QStringLiteral("100%"),
                               QRect(416, 283, 129, 102));
  click(btnRapid100, [](TGCodeSender& sender) { sender.SetRapidOverride(100); });

  lblFeedOver = MakeCentredLabel(this, QStringLiteral("lblFeedOver"),
                                 QStringLiteral("Feed override"), QRect(12, 7, 573, 58));
  lblRapidOver = MakeCentredLabel(this, QStringLiteral("lblRapidOver"),
                                  QStringLiteral("Rapid override"), QRect(10, 215, 573, 58));
  lblSpindleOver = MakeCentredLabel(this, QStringLiteral("lblSpindleOver"),
                                    QStringLiteral("Spindle override"), QRect(20, 431, 573, 58));

  btnClose = MakePictureButton(this, QStringLiteral("btnClose"), QStringLiteral("ilButtons64"),
                               QStringLiteral("64_exit"), QRect(492, 704, 92, 85));
  connect(btnClose, &QAbstractButton::clicked, this, [this] { accept(); });

  // Each timer tick resends whatever codes are held at that moment.
  tmrBtn.OnTimer = [this] { tmrBtnTimer(); };
}

TfrmOverride::~TfrmOverride() {
  // Stopping the timer here keeps any later tick from reaching tmrBtnTimer while the dialog is
  // destroyed.
  tmrBtn.Stop();
}

void TfrmOverride::FeedButtonDown(QAbstractButton* button) {
  // An unknown button gives {false, StepNone}. For btnSpindle10d the entry is {true, StepMinus10},
  // so SpindleCode becomes 5 and FeedCode keeps its value.
  const TStep step = Steps.value(button, {false, StepNone});
  (step.Spindle ? SpindleCode : FeedCode) = step.Code;
  tmrBtnTimer();  // the first step goes out on the press
  // Only a press the tracker counts as a hold starts repeating; otherwise the single step above is
  // all that goes out.
  if (Holds->Holding()) tmrBtn.Start();
}

void TfrmOverride::FeedButtonUp() {
  // Both codes are cleared, not only the pressed one, so no later tick or press can resend a stale
  // step.
  tmrBtn.Stop();
  FeedCode = StepNone;
  SpindleCode = StepNone;
}

void TfrmOverride::tmrBtnTimer() {
  // The controller connection is checked before every send, including the first one made on the
  // press.
  const TCNC* cnc = GCodeSender ? GCodeSender->CNC : nullptr;
  if (!cnc || !cnc->Connected()) {
    EndHold();  // nothing can reach the controller; stop repeating
    return;
  }
  // Both step calls go out on each tick; the axis whose button is not held passes StepNone.
  GCodeSender->FeedOverrideStep(FeedCode);
  GCodeSender->SpindleOverrideStep(SpindleCode);
}

void TfrmOverride::EndHold() {
  Holds->End();
}

bool TfrmOverride::Holding() const {
  return Holds->Holding();
}

void TfrmOverride::ShowOverrides(const TAxisTriple& overrides) {
  // The triple's X, Y and Z carry the feed, rapid and spindle percentages, in that order.
  lblFeedOver->setText(FormatOverrideHeading(QStringLiteral("Feed"), overrides.X));
  lblRapidOver->setText(FormatOverrideHeading(QStringLiteral("Rapid"), overrides.Y));
  lblSpindleOver->setText(FormatOverrideHeading(QStringLiteral("Spindle"), overrides.Z));
}
