#pragma once

#include <string_view>

// What a program line makes the firmware wait for besides its moves, read
// from its G and M words (modes the path interpreter follows, such as the
// spindle and coolant, are compared there instead).
struct TLineWaits {
  bool Sync =
      false;  // waits for the planned motion to end (G4, G10, G28.1, G30.1, G43.1, G49, G92)
  bool Pause = false;  // M0, M1: the operator resumes it
  bool End = false;    // M2, M30: the program's end waits for the motion
  double DwellSeconds = 0;

  bool Any() const { return Sync || Pause || End; }
};

TLineWaits ReadLineWaits(std::string_view text);
