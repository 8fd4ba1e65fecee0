#pragma once

#include <QPushButton>

// A key of the on-screen keyboard: a push button that never takes the
// keyboard focus (the dialog's value field keeps it), answers a touch anywhere
// in its cell and draws no focus rectangle.
class TKeyButton : public QPushButton {
 public:
  TKeyButton(const QString& caption, QWidget* parent);

  // The key's caption, as the keyboard reads it. The button draws it without
  // the blanks around it (the key of "я" is captioned " я"), centred, and with
  // an "&" doubled so that it is not taken for a shortcut marker.
  const QString Caption;

  // Whether the caption, in the key's present font, fits inside the key's
  // contents (its cell less the skin's border and padding).
  bool CaptionFits() const;
  // Makes the font smaller, step by step, until the caption fits.
  void FitCaption();

 protected:
  bool hitButton(const QPoint& pos) const override;
};
