#pragma once

#include <QDialog>
#include <array>

class QLabel;
class QPushButton;
class TPromptLabel;

// Edits an eight-bit mask setting: one large toggle button per bit (bit 7 on
// the left), each named by a label below it, and a prompt line
// "name (value = bits)".
//
//   QString value = setting.Value;  // "5"
//   if (frmMaskInput->Execute(QStringLiteral("$3 Direction port invert"), value,
//                             setting.BitLabels))
//     write(value);  // "133" after touching bit 7
class TfrmMaskInput : public QDialog {
 public:
  explicit TfrmMaskInput(QWidget* parent = nullptr);

  // Name becomes the prompt; Value is the mask as decimal text; BitLabels are
  // the eight bit names separated by ",", bit 7 first. True after "Enter
  // Setting"; Value then holds the new mask as decimal text (a whole number
  // even when the text passed in was not one). After Cancel Value is
  // unchanged.
  bool Execute(const QString& name, QString& value, const QString& bitLabels);

  // Shows Bits on the buttons and the prompt line.
  void ShowBits();
  // Takes Bits and Value from the buttons.
  void ReadBits();

  QString Value;
  QString Bits;  // eight characters "1" or "0", bit 7 first
  QString BitLabels;

  TPromptLabel* lblCaption;
  std::array<QPushButton*, 8> btnBits;  // btn1 (bit 7) to btn8 (bit 0)
  std::array<QLabel*, 8> lblMasks;      // lblMask1 to lblMask8
  QPushButton* btnRun;
  QPushButton* btnCancel;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void ShowPrompt();

  // The Value given could not be read as a whole number; the bits show 0.
  bool ValueUnreadable = false;
};
