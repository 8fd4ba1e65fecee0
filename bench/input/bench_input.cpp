// What the touch input costs the panel: building the two keyboard dialogs at
// start-up (reading the layout files, making every key), one layout change
// and one touched key typed into the value field.
//
// Prints name = value lines. Run a Release build from build/bin (the layout
// files are read from the working directory), with QT_QPA_PLATFORM=offscreen
// when there is no display.

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <cstdio>
#include <memory>

#include "frminputstring.h"
#include "frmnuminput.h"
#include "keybutton.h"
#include "skinlayer.h"
#include "tahomafont.h"

namespace {

constexpr int kRounds = 20;

template <typename TMake>
double AverageMs(TMake make) {
  QElapsedTimer timer;
  timer.start();
  for (int i = 0; i < kRounds; ++i) make();
  return timer.nsecsElapsed() / 1e6 / kRounds;
}

int KeyCount(const TSimpleKeyboard& keyboard) {
  int keys = 0;
  for (const TLayoutPanel* layout : keyboard.Layouts)
    keys += int(layout->findChildren<TKeyButton*>().size());
  return keys;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  RegisterTahomaFonts();
  TSkinLayer::Instance().Refresh();

  const double text = AverageMs([] { TfrmInputString dialog; });
  const double numeric = AverageMs([] { TfrmNumInput dialog; });

  TfrmInputString dialog;
  dialog.show();
  TSimpleKeyboard& keyboard = *dialog.Keyboard;
  const double change = AverageMs([&keyboard] {
    keyboard.NextShift();
    QApplication::processEvents();
  });
  TKeyButton* key = keyboard.Layouts[keyboard.FindLayout(0, 0)]->findChildren<TKeyButton*>()[0];
  keyboard.SelectLayout(0, 0);
  const double typed = AverageMs([&keyboard, key] { keyboard.KeyClick(key); });

  std::printf("input_text_dialog_keys = %d\n", KeyCount(keyboard));
  std::printf("input_text_dialog_create_ms = %.2f\n", text);
  std::printf("input_numeric_dialog_create_ms = %.2f\n", numeric);
  std::printf("input_layout_change_ms = %.3f\n", change);
  std::printf("input_key_typed_ms = %.4f\n", typed);
  std::printf("input_field_length_after = %d\n", int(dialog.edtValue->text().size()));
  return 0;
}
