#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <map>
#include <optional>

// What the shop board knows of one lathe, from its topics.
struct TLatheTile {
  QString Machine;
  bool Online = false;
  QString State;  // the controller's state word, "Run"; empty before the first report
  QString SubState;
  QString Run;  // the sender's status, "run", "finish", ...
  QString Program;
  qint64 LinesSent = 0;
  qint64 Lines = 0;
  std::optional<qint64> SecondsLeft;
  QString Message;
  QString Alarm;

  // 0 to 100: the share of the program's lines sent.
  double Progress() const;
  // "1:05:07", "3:20"; empty when not known.
  QString TimeLeftText() const;
};

// The lathes a shop board shows, kept from the messages under velmora/.
// Read-only: it never publishes.
class TShopBoardModel {
 public:
  // Takes one received message; false when it is not a machine topic.
  bool Take(const QString& topic, const QByteArray& payload);

  const std::map<QString, TLatheTile>& Lathes() const { return Tiles; }

  std::function<void(const QString& machine)> OnLatheChange;

 private:
  std::map<QString, TLatheTile> Tiles;
};
