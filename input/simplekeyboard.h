#pragma once

#include <QFrame>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>

class QLabel;
class QPropertyAnimation;
class TKeyButton;
struct TLayoutLine;

// What a touched key means to the dialog that owns the keyboard.
enum TKeyKind : std::uint8_t {
  kkChar = 1,
  kkEnter = 2,
  kkCancel = 3,
  kkShift = 4,
  kkLanguage = 5,
  kkBackspace = 6,
};

// One layout of the keyboard: a panel over the whole host carrying its
// header line ("Layout|language|shift|") as its caption.
class TLayoutPanel : public QFrame {
 public:
  TLayoutPanel(const QString& caption, QWidget* host);

  const QString Caption;
};

// A touch keyboard built from a layout file (Windows-1251 text, one record a
// line, fields split at "|"). A header line "Layout|language|shift" opens a
// layout; each following line "label|column|row|width" is one of its keys on
// a grid of equal cells. One layout is visible at a time; "Shift" and
// "Language" keys switch between them. Every touched key is reported through
// OnKey.
class TSimpleKeyboard {
 public:
  explicit TSimpleKeyboard(QFrame* host);
  ~TSimpleKeyboard();
  TSimpleKeyboard(const TSimpleKeyboard&) = delete;
  TSimpleKeyboard& operator=(const TSimpleKeyboard&) = delete;

  // Cell size from the host's present size; call before LoadFromFile.
  void SetGrid(int columns, int rows);
  // Reads and builds every layout once. A missing file leaves the keyboard
  // empty after the warning "No keyboard layout file loaded!"; lines that
  // break the format, and keys that do not lie within the grid, are skipped
  // and named in one warning.
  void LoadFromFile(const QString& fileName);
  // The visible layout has a key of this kind (no layout is visible: none).
  bool VisibleLayoutHas(TKeyKind kind) const;

  void ShowLayout(int index);
  // Index of the last layout whose header reads this language and shift
  // level as plain decimal text, or -1.
  int FindLayout(int language, int shift) const;
  void SelectLayout(int language, int shift);
  void NextLanguage();
  void NextShift();
  // The shared click handler of every key.
  void KeyClick(const TKeyButton* key);

  // Kind and text a key with this caption reports.
  static TKeyKind KindOfCaption(const QString& caption);
  static QString TextOfCaption(const QString& caption);

  QStringList Lines;
  QList<TLayoutPanel*> Layouts;
  int KeyWidth = 0;
  int KeyHeight = 0;
  QFrame* const Host;
  std::function<void(const QString& text, TKeyKind kind)> OnKey;
  int CurrentLayout = 0;
  int MaxLanguage = 0;
  int Language = 0;
  int ShiftLevel = 0;
  std::array<int, 16> MaxShift{};
  bool HandleSwitchKeys = true;
  bool Animate = false;
  int Columns = 0;  // the grid of SetGrid
  int Rows = 0;
  // Raised after ShowLayout made a layout the visible one.
  std::function<void()> OnLayoutShown;

  // Raised with the text of a warning for the operator; when unassigned the
  // warning is shown in a message box.
  std::function<void(const QString& text)> OnWarning;
  // The file's line numbers (from 1) skipped by the last load.
  QList<int> SkippedLines;

 private:
  void BuildLayouts(const QString& fileName);
  bool InGrid(const TLayoutLine& line) const;
  void Warn(const QString& text);
  // Fades the picture of the layout that was visible out over the new one.
  void FadeOut(QWidget* previous);
  void EndFade();

  QPointer<QFrame> HostAlive;
  QPointer<QLabel> FadePicture;
  QPointer<QPropertyAnimation> Fade;
};
