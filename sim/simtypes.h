#pragma once

#include <array>
#include <cstdint>

// A point or a vector in millimetres, X Y Z.
using TVec3 = std::array<double, 3>;

// A position in motor steps per axis, as the firmware counts it.
using TSteps = std::array<std::int32_t, 3>;
