#pragma once

#include <QDialog>
#include <functional>

#include "imagelist.h"

class QCheckBox;
class QComboBox;
class QLabel;
class TPictureButton;
class TTrackBar;

// The Options screen: the skin and its three colour offsets, the opacity of
// the state picture, and which optional buttons the main screen and the
// spindle panel offer. Every change takes effect at once through the three
// slots the main screen fills; there is no cancel.
class TfrmOptions : public QDialog {
 public:
  explicit TfrmOptions(QWidget* parent = nullptr);

  // While true, changes of the controls are not passed on.
  bool Loading = false;

  std::function<void(int value)> OnBlendChange;
  std::function<void(int brightness, int hueOffset, int saturation)> OnColorsChange;
  std::function<void(QWidget* control)> OnButtonsChange;

  void tbStatusBlendChange();
  // Release on any of the three colour sliders.
  void tbSaturationMouseUp();
  // Any of the six check boxes toggled.
  void chkFloodClick(QWidget* control);
  void FormShow();
  void btnCloseClick();
  // The skins on offer again, the one in force selected.
  void FillSkinList();
  // The operator chose a skin in the list.
  void SkinChosen(const QString& name);
  // The connection to the shop's broker; empty hides the line.
  void ShowBrokerState(const QString& text);

  QLabel* lblCaption;
  QLabel* lblStatusBlend;
  TTrackBar* tbStatusBlend;
  QLabel* lblSkin;
  QComboBox* sknslctr1;
  QLabel* lblBrightness;
  TTrackBar* tbBrightness;
  QLabel* lblHeuOffset;
  TTrackBar* tbHUEOffset;
  QLabel* lblSaturation;
  TTrackBar* tbSaturation;
  QCheckBox *chkFlood, *chkMist, *chkKillAlarm, *chkSoftReset, *chkSpindleCW, *chkSpindleCCW;
  TPictureButton* btnClose;
  QLabel* lblBroker;

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  TTrackBar* MakeSlider(const QString& name, const QRect& geometry);
  QCheckBox* MakeCheckBox(const QString& name, const QString& text, const QRect& geometry);

  TImageList CloseImages;  // the close button's own picture
};
