#pragma once

#include <QDir>
#include <QKeyEvent>
#include <QPixmap>
#include <QTest>

#include "keeppicture.h"
#include "keybutton.h"
#include "simplekeyboard.h"

// Helpers of the input tests: touching on-screen keys, pressing physical
// keys, keeping pictures of the dialogs.

// The key with this caption on the visible layout, or null.
inline TKeyButton* VisibleKey(const TSimpleKeyboard& keyboard, const QString& caption) {
  if (keyboard.CurrentLayout < 0 || keyboard.CurrentLayout >= keyboard.Layouts.size())
    return nullptr;
  const TLayoutPanel* layout = keyboard.Layouts[keyboard.CurrentLayout];
  if (!layout->isVisible()) return nullptr;
  for (TKeyButton* key : layout->findChildren<TKeyButton*>())
    if (key->Caption == caption) return key;
  return nullptr;
}

// Touches the key in the middle (pressed and released on it).
inline bool TapKey(const TSimpleKeyboard& keyboard, const QString& caption) {
  TKeyButton* key = VisibleKey(keyboard, caption);
  if (!key) return false;
  QTest::mouseClick(key, Qt::LeftButton, {}, key->rect().center());
  return true;
}

// Presses a physical key on widget: a single character as typed, or a name:
// Return, Escape, Backspace, Left, Right, End, Home, Delete, Up, Down, Tab,
// Insert, or "pad" and a character for the numeric keypad ("pad5", "pad-").
inline void PressKey(QWidget* widget, const QString& name) {
  static const QMap<QString, Qt::Key> named{
      {"Return", Qt::Key_Return}, {"Escape", Qt::Key_Escape}, {"Backspace", Qt::Key_Backspace},
      {"Left", Qt::Key_Left},     {"Right", Qt::Key_Right},   {"End", Qt::Key_End},
      {"Home", Qt::Key_Home},     {"Delete", Qt::Key_Delete}, {"Up", Qt::Key_Up},
      {"Down", Qt::Key_Down},     {"Tab", Qt::Key_Tab},       {"Insert", Qt::Key_Insert},
      {"Enter", Qt::Key_Enter}};
  if (named.contains(name)) {
    QTest::keyClick(widget, named[name]);
  } else if (name.startsWith(QLatin1String("pad")) && name.size() == 4) {
    const QChar character = name.back();
    const auto key = Qt::Key(character.unicode());  // digits and . - , + are their own codes
    QKeyEvent press(QEvent::KeyPress, key, Qt::KeypadModifier, QString(character));
    QKeyEvent release(QEvent::KeyRelease, key, Qt::KeypadModifier, QString(character));
    QApplication::sendEvent(widget, &press);
    QApplication::sendEvent(widget, &release);
  } else {
    QTest::keyClicks(widget, name);
  }
}
