#pragma once

#include <QByteArray>
#include <utility>

#include "cnc.h"
#include "fakecomport.h"

// The bottom layer of the test rigs: the real link on a memory port. What
// the controller says goes in through Port.Receive; what the panel wrote
// collects in Port.Written. senderrig.h and manualrig.h put a sender on
// top, programrig.h the program screens on top of that.
struct TLinkRig {
  TFakeComPort Port;
  TCNC CNC{&Port};

  // The controller's greeting and its version line.
  void Greet() { Port.Receive("\r\nGrbl 1.1h ['$' for help]\r\n[VER:1.1h.20190825:]\r\n"); }
  // What the panel wrote since the last call.
  QByteArray Take() { return std::exchange(Port.Written, {}); }
};
