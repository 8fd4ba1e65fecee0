#pragma once

#include <memory>

#include "simpanelside.h"
#include "simprocess.h"
#include "statepublisher.h"

// One simulated lathe: velmora-sim as a process, the link and the sender on
// it, and the state publisher on a local broker.
struct TLatheRig {
  TSimProcess Sim;
  std::unique_ptr<TPanelSide> Panel;
  std::unique_ptr<TStatePublisher> Publisher;

  static TMqttSettings Settings(const QString& machine, int brokerPort) {
    TMqttSettings settings;
    settings.Host = QStringLiteral("127.0.0.1");
    settings.Port = brokerPort;
    settings.Machine = machine;
    return settings;
  }

  bool Start(const TMqttSettings& settings, const QStringList& simOptions) {
    if (!Sim.Start(simOptions)) return false;
    Panel = std::make_unique<TPanelSide>(Sim.SlavePath);
    Publisher = std::make_unique<TStatePublisher>(settings, *Panel->CNC, Panel->Sender);
    return true;
  }
  bool Ready() const {
    return Panel->Ready() && Publisher->Client.LinkState() == TMqttClient::TLinkState::Connected;
  }
};

// A program of moves that ends at X-1 Z-1 (work coordinates).
inline QByteArray Moves(int count) {
  QByteArray program = "G1 X-1 Z-1 F600\n";
  for (int i = 0; i < count; ++i) program += i % 2 ? "G1 X-1 Z-1\n" : "G1 X-2 Z-2\n";
  if (count % 2) program += "G1 X-1 Z-1\n";
  return program;
}
