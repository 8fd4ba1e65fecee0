/*
 * Keeps the 34 setting values in m_values, parallel to the static Table, which gives each
 * setting's number, default and print format. A number is found by a linear search through Table,
 * and an unknown number reads as 0. Store checks and normalises a value before writing it, and
 * AppendListing prints the settings in table order.
 */
#include "simsettings.h"

#include <cmath>

namespace {
constexpr double kMaxStepRateHz = 30000;
}

const std::array<TSimSettings::TEntry, 34>& TSimSettings::Table() {
  // In Decimals, -1 means the value is kept as an 8-bit integer; otherwise it is the number of
  // digits the listing prints.
  static const std::array<TEntry, 34> table{{
      {0, 10, -1},   {1, 25, -1},   {2, 0, -1},     {3, 0, -1},     {4, 0, -1},    {5, 0, -1},
      {6, 0, -1},    {10, 1, -1},   {11, 0.010, 3}, {12, 0.002, 3}, {13, 0, -1},   {20, 0, -1},
      {21, 0, -1},   {22, 0, -1},   {23, 0, -1},    {24, 25, 3},    {25, 500, 3},  {26, 250, -1},
      {27, 1, 3},    {30, 1000, 0}, {31, 0, 0},     {32, 0, -1},    {100, 250, 3}, {101, 250, 3},
      {102, 250, 3}, {110, 500, 3}, {111, 500, 3},  {112, 500, 3},  {120, 10, 3},  {121, 10, 3},
      {122, 10, 3},  {130, 200, 3}, {131, 200, 3},  {132, 200, 3},
  }};
  return table;
}

TSimSettings::TSimSettings() {
  RestoreDefaults();
}

void TSimSettings::RestoreDefaults() {
  const auto& table = Table();
  for (size_t i = 0; i < table.size(); ++i) m_values[i] = table[i].Default;
}

int TSimSettings::IndexOf(int number) const {
  const auto& table = Table();
  for (size_t i = 0; i < table.size(); ++i)
    if (table[i].Number == number) return int(i);
  return -1;
}

bool TSimSettings::Known(int number) const {
  return IndexOf(number) >= 0;
}

double TSimSettings::Value(int number) const {
  const int i = IndexOf(number);
  // An unknown number reads as 0, so Flag returns false for it.
  return i < 0 ? 0 : m_values[size_t(i)];
}

TStatus TSimSettings::Store(int number, double value) {
  // The sign is checked before the number, so a negative value for an unknown setting answers
  // NegativeValue.
  if (value < 0) return TStatus::NegativeValue;
  const int i = IndexOf(number);
  if (i < 0) return TStatus::InvalidStatement;
  const TEntry& entry = Table()[size_t(i)];
  // For example, 300.7 for an integer setting truncates to 300, and masking gives 300 & 0xFF = 44.
  if (entry.Decimals < 0) value = double(int(std::trunc(value)) & 0xFF);
  switch (number) {
    case 0:
      // The check follows truncation, so 2.9 becomes 2 and is refused.
      if (value < 3) return TStatus::SettingStepPulseMin;
      break;
    case 4:
    case 5:
    case 6:
    case 13:
    case 21:
    case 32:
      value = value != 0 ? 1 : 0;
      break;
    case 20:
      // The check uses the stored $22, so homing must be on before soft limits can be set.
      if (value != 0 && !HomingEnabled()) return TStatus::SoftLimitError;
      value = value != 0 ? 1 : 0;
      break;
    case 22:
      value = value != 0 ? 1 : 0;
      // Turning homing off also writes $20 directly, without passing through Store.
      if (value == 0) m_values[size_t(IndexOf(20))] = 0;  // soft limits need homing
      break;
    case 100:
    case 101:
    case 102:
      // The product of steps per mm and mm per minute must stay within 30000 × 60 = 1,800,000.
      // With 250 steps/mm, a rate of 7200 is accepted and 7201 is refused.
      if (value * MaxRate(number - 100) > kMaxStepRateHz * 60) return TStatus::MaxStepRateExceeded;
      break;
    case 110:
    case 111:
    case 112:
      if (value * StepsPerMm(number - 110) > kMaxStepRateHz * 60)
        return TStatus::MaxStepRateExceeded;
      break;
    default:
      break;
  }
  m_values[size_t(i)] = value;
  return TStatus::Ok;
}

void TSimSettings::AppendListing(QByteArray& out) const {
  const auto& table = Table();
  for (size_t i = 0; i < table.size(); ++i) {
    out += '$';
    out += QByteArray::number(table[i].Number);
    out += '=';
    // Integer settings print without decimals; the others print fixed-point, so 0.010 with 3
    // decimals prints as "0.010".
    if (table[i].Decimals < 0)
      out += QByteArray::number(int(m_values[i]));
    else
      out += QByteArray::number(m_values[i], 'f', table[i].Decimals);
    out += "\r\n";
  }
}
