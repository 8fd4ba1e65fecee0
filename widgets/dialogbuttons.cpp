/*
 * Builds the touch buttons through one shared helper that sets the object name and font, refuses
 * focus and turns off auto-default. Toggle buttons add checkability and get an empty caption in
 * regular weight at the given height; dialog buttons get their caption in 24 px bold.
 */
#include "dialogbuttons.h"

#include <QPushButton>

#include "tahomafont.h"

namespace {

QPushButton* MakeTouchButton(QWidget* parent, const QString& name, const QString& caption,
                             const QFont& font) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(name);
  button->setFont(font);
  button->setFocusPolicy(Qt::NoFocus);
  button->setAutoDefault(false);
  return button;
}

}  // namespace

QPushButton* MakeToggleButton(QWidget* parent, const QString& name, int pixelHeight) {
  QPushButton* button = MakeTouchButton(parent, name, QString(), TahomaFont(pixelHeight, false));
  button->setCheckable(true);
  return button;
}

QPushButton* MakeDialogButton(QWidget* parent, const QString& name, const QString& caption) {
  return MakeTouchButton(parent, name, caption, TahomaFont(24, true));
}
