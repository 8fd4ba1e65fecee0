#pragma once

// The controller's settings the run time follows from, in the firmware's
// units; the defaults are the stock build's. The lathe's axes are X and Z.
struct TPlannerSettings {
  double MaxRateX = 500, MaxRateZ = 500;          // $110, $112 (mm/min), also the rapid rate
  double AccelerationX = 10, AccelerationZ = 10;  // $120, $122 (mm/s²)
  double JunctionDeviation = 0.010;               // $11 (mm)
  double ArcTolerance = 0.002;                    // $12 (mm)
  double StepsPerMmX = 250, StepsPerMmZ = 250;    // $100, $102
  int PlannerBlocks = 15;                         // usable planner blocks ("[OPT:V,15,128]")

  bool operator==(const TPlannerSettings&) const = default;
};
