/*
 * Tracks the spindle and coolant the firmware actually drives, telling OnChanged of changes a
 * report shows; the turning speed is recomputed from the programmed speed and override whenever
 * either changes.
 */
#include "simaccessories.h"

#include "simsettings.h"

void TSimAccessories::Changed() {
  if (OnChanged) OnChanged();
}

void TSimAccessories::SetSpindle(TSpindleMode mode, double programmedRpm) {
  m_spindle = mode;
  m_programmedRpm = programmedRpm;
  UpdateRpm();
  Changed();
}

void TSimAccessories::SetCoolant(bool flood, bool mist) {
  m_flood = flood;
  // Mist stays off on a build without it, whatever M7 asked.
  m_mist = mist && m_mistBuilt;
  Changed();
}

void TSimAccessories::AllOff() {
  StopSpindle();
  SetCoolant(false, false);
}

void TSimAccessories::SetSpindleOverride(int percent) {
  m_override = percent;
  UpdateRpm();
}

// The programmed speed with the override, held within $31..$30; at or below
// $31 the spindle turns at $31 (S0 stands still).
void TSimAccessories::UpdateRpm() {
  if (m_spindle == TSpindleMode::Off) {
    m_rpm = 0;
    return;
  }
  const double rpm = m_programmedRpm * m_override / 100.0;
  const double rpmMax = m_settings.Value(30), rpmMin = m_settings.Value(31);
  // With $30=1000 and $31=100: S800 at 120% gives 960; at 150% 1000; S50 gives 100; S0 stands
  // still. If $31 is not below $30, every nonzero request, S0 included, gives $30.
  if (rpmMin >= rpmMax || rpm >= rpmMax)
    m_rpm = rpmMax;
  else if (rpm <= rpmMin)
    m_rpm = rpm == 0 ? 0 : rpmMin;
  else
    m_rpm = rpm;
}
