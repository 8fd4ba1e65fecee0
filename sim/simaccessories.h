#pragma once

#include <functional>

#include "gcodereader.h"

class TSimSettings;

// The spindle and the coolant as they actually run, which the parser's
// modes (M3..M5, M7..M9, S) set and resets, alarms, the door and the
// spindle stop switch off again.
class TSimAccessories {
 public:
  TSimAccessories(const TSimSettings& settings, bool mistBuilt)
      : m_settings(settings), m_mistBuilt(mistBuilt) {}

  // Something a report's A: field shows changed.
  std::function<void()> OnChanged;

  void SetSpindle(TSpindleMode mode, double programmedRpm);
  void StopSpindle() { SetSpindle(TSpindleMode::Off, 0); }
  void SetCoolant(bool flood, bool mist);
  void AllOff();
  void SetSpindleOverride(int percent);
  // The speed follows $30 and $31 (max and min).
  void UpdateRpm();

  TSpindleMode Spindle() const { return m_spindle; }
  bool SpindleOn() const { return m_spindle != TSpindleMode::Off; }
  double Rpm() const { return m_rpm; }
  bool Flood() const { return m_flood; }
  bool Mist() const { return m_mist; }

 private:
  void Changed();

  const TSimSettings& m_settings;
  bool m_mistBuilt;
  TSpindleMode m_spindle = TSpindleMode::Off;
  double m_programmedRpm = 0;
  int m_override = 100;
  double m_rpm = 0;
  bool m_flood = false;
  bool m_mist = false;
};
