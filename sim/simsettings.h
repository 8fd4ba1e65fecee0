#pragma once

#include <QByteArray>
#include <array>

#include "simcodes.h"

// The firmware's numbered settings ($0..$132) with their defaults, the rules
// by which "$N=V" stores them, and their "$$" listing.
class TSimSettings {
 public:
  TSimSettings();
  void RestoreDefaults();

  // The answer to "$N=V": Ok when stored; an unknown number, a negative
  // value, a step pulse under 3 µs, soft limits without homing or a step
  // rate beyond the board's are refused.
  TStatus Store(int number, double value);
  bool Known(int number) const;
  double Value(int number) const;
  // "$0=10\r\n$1=25\r\n..." in the firmware's order.
  void AppendListing(QByteArray& out) const;

  bool Flag(int number) const { return Value(number) != 0; }
  bool ReportMachinePos() const { return int(Value(10)) & 1; }
  bool ReportBuffer() const { return int(Value(10)) & 2; }
  bool ReportInches() const { return Flag(13); }
  bool SoftLimits() const { return Flag(20); }
  bool HardLimits() const { return Flag(21); }
  bool HomingEnabled() const { return Flag(22); }
  double StepsPerMm(int axis) const { return Value(100 + axis); }
  double MaxRate(int axis) const { return Value(110 + axis); }
  double Acceleration(int axis) const { return Value(120 + axis); }  // mm/s²
  double MaxTravel(int axis) const { return Value(130 + axis); }

 private:
  struct TEntry {
    int Number;
    double Default;
    int Decimals;  // -1: 8-bit integer, 0: integer-valued float, 3: float
  };
  static const std::array<TEntry, 34>& Table();
  int IndexOf(int number) const;
  std::array<double, 34> m_values{};
};
