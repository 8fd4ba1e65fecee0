/*
 * Turns received topic messages into one tile per machine, and gives the text a tile view shows
 * for progress and time left.
 */
#include "shopboardmodel.h"

#include <algorithm>

#include "machinetopics.h"

double TLatheTile::Progress() const {
  // Without a line count the result is 0; 120 of 4000 lines gives 3.0.
  if (Lines <= 0) return 0;
  return std::clamp(double(LinesSent) / double(Lines) * 100.0, 0.0, 100.0);
}

QString TLatheTile::TimeLeftText() const {
  // Unset or negative gives an empty text; 3907 s gives 1:05:07 and 200 s gives 3:20.
  if (!SecondsLeft || *SecondsLeft < 0) return QString();
  const qint64 seconds = *SecondsLeft % 60;
  const qint64 minutes = *SecondsLeft / 60 % 60;
  const qint64 hours = *SecondsLeft / 3600;
  const auto two = [](qint64 value) { return QStringLiteral("%1").arg(value, 2, 10, QChar(u'0')); };
  if (hours > 0) return QStringLiteral("%1:%2:%3").arg(hours).arg(two(minutes), two(seconds));
  return QStringLiteral("%1:%2").arg(minutes).arg(two(seconds));
}

bool TShopBoardModel::Take(const QString& topic, const QByteArray& payload) {
  namespace T = MachineTopics;
  QString machine, leaf;
  if (!T::Split(topic, machine, leaf)) return false;
  // Any topic under velmora/<machine>/ creates the tile, even with an unknown leaf, and raises
  // OnLatheChange.
  TLatheTile& tile = Tiles[machine];
  tile.Machine = machine;
  const QString text = QString::fromUtf8(payload);
  if (leaf == T::Online) {
    tile.Online = text == QLatin1String("online");
  } else if (leaf == T::State) {
    tile.State = text;
  } else if (leaf == T::SubState) {
    tile.SubState = text;
  } else if (leaf == T::Run) {
    tile.Run = text;
  } else if (leaf == T::Program) {
    tile.Program = text;
  } else if (leaf == T::Line) {
    const qsizetype slash = text.indexOf(u'/');
    // A value without a slash, such as an empty clear, sets both counts to 0.
    tile.LinesSent = slash < 0 ? 0 : text.left(slash).toLongLong();
    tile.Lines = slash < 0 ? 0 : text.mid(slash + 1).toLongLong();
  } else if (leaf == T::Estimate) {
    bool ok = false;
    const qint64 seconds = text.toLongLong(&ok);
    // An empty or non-numeric payload clears the estimate.
    tile.SecondsLeft = ok ? std::optional<qint64>(seconds) : std::nullopt;
  } else if (leaf == T::Message) {
    tile.Message = text;
  } else if (leaf == T::Alarm) {
    tile.Alarm = text;
  }
  if (OnLatheChange) OnLatheChange(machine);
  return true;
}
