// The main screen's part in publishing to the shop's broker.
#include "frmmain.h"
#include "frmoptions.h"
#include "inifile.h"
#include "statepublisher.h"

// Without a configured broker no publisher is made, and ShowBrokerState then clears and hides the
// broker line in Options.
void TfrmMain::StartPublishing() {
  const TMqttSettings settings = TMqttSettings::Read(*IniFile);
  if (!settings.Configured()) return;
  Publisher = std::make_unique<TStatePublisher>(settings, *CNC, *GCodeSender);
  Publisher->Client.OnStateChange = [this] { ShowBrokerState(); };
}

void TfrmMain::ShowBrokerState() {
  if (!frmOptions) return;
  if (!Publisher) {
    frmOptions->ShowBrokerState(QString());
    return;
  }
  const TMqttClient& client = Publisher->Client;
  QString text = QStringLiteral("Shop broker: ") + client.StateText();
  // The dropped count shows only when above zero, e.g. 3 adds " (3 messages dropped)".
  if (client.Dropped() > 0) text += QStringLiteral(" (%1 messages dropped)").arg(client.Dropped());
  frmOptions->ShowBrokerState(text);
}
