// The Options screen as the main screen opens it, and the handlers that put
// its choices in force at once.
#include <QCheckBox>

#include "frmmain.h"
#include "frmoptions.h"
#include "frmspindlesetup.h"
#include "paintbox.h"
#include "picturebutton.h"
#include "skinlayer.h"
#include "trackbar.h"

void TfrmMain::btnOptionsClick() {
  PlaceBesideDRO(frmOptions);
  ShowBrokerState();
  frmOptions->Loading = true;
  frmOptions->OnBlendChange = [this](int value) { StatusBlendChanged(value); };
  frmOptions->tbStatusBlend->setValue(StatusBlend);
  frmOptions->OnColorsChange = [this](int brightness, int hueOffset, int saturation) {
    SkinColorsChanged(brightness, hueOffset, saturation);
  };
  const TSkinLayer& skin = TSkinLayer::Instance();
  frmOptions->tbBrightness->setValue(skin.Brightness());
  frmOptions->tbHUEOffset->setValue(skin.HueOffset());
  frmOptions->tbSaturation->setValue(skin.Saturation());
  frmOptions->chkMist->setChecked(!btnMist->isHidden());
  frmOptions->chkFlood->setChecked(!btnFlood->isHidden());
  frmOptions->chkKillAlarm->setChecked(!btnKillAlarm->isHidden());
  frmOptions->chkSoftReset->setChecked(!btnSoftReset->isHidden());
  frmOptions->chkSpindleCW->setChecked(frmSpindleSetup->btnCW->isEnabled());
  frmOptions->chkSpindleCCW->setChecked(frmSpindleSetup->btnCCW->isEnabled());
  frmOptions->OnButtonsChange = [this](QWidget* control) { OptionalButtonsChanged(control); };
  frmOptions->exec();
  TakeFocusAway();
}

void TfrmMain::StatusBlendChanged(int value) {
  StatusBlend = value;
  pbStatus->update();
  SettingsChanged();
}

void TfrmMain::SkinColorsChanged(int brightness, int hueOffset, int saturation) {
  // One change: the layer restyles every window once.
  TSkinLayer::Instance().SetColors(brightness, hueOffset, saturation);
}

// Whichever box changed, all six are applied.
void TfrmMain::OptionalButtonsChanged(QWidget*) {
  btnMist->setVisible(frmOptions->chkMist->isChecked());
  btnFlood->setVisible(frmOptions->chkFlood->isChecked());
  btnKillAlarm->setVisible(frmOptions->chkKillAlarm->isChecked());
  btnSoftReset->setVisible(frmOptions->chkSoftReset->isChecked());
  frmSpindleSetup->btnCW->setEnabled(frmOptions->chkSpindleCW->isChecked());
  frmSpindleSetup->btnCCW->setEnabled(frmOptions->chkSpindleCCW->isChecked());
  SettingsChanged();
}

// Runs before another skin takes effect; the layer has set its three
// offsets to 0 already. Setting the sliders does not pass anything back.
void TfrmMain::SkinManagerSkinChanging() {
  if (!frmOptions) return;
  frmOptions->tbBrightness->setValue(0);
  frmOptions->tbHUEOffset->setValue(0);
  frmOptions->tbSaturation->setValue(0);
}
