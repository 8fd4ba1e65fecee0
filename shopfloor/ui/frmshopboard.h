#pragma once

#include <QWidget>
#include <map>

#include "mqttclient.h"
#include "shopboardmodel.h"

class QLabel;
class QScrollArea;
class TLatheTileView;

// The shop board (velmora --shop): every lathe that publishes under
// velmora/ as a tile, in name order, filling the window's width. It
// subscribes and never publishes.
class TfrmShopBoard : public QWidget {
 public:
  explicit TfrmShopBoard(const TMqttSettings& settings, QWidget* parent = nullptr);

  static constexpr int TileGap = 16;

  // The tile of a machine; null when the board has not heard of it.
  TLatheTileView* TileOf(const QString& machine) const;
  int TileCount() const { return int(Tiles.size()); }

  TShopBoardModel Model;
  TMqttClient Client;

  QLabel* lblCaption;
  QLabel* lblBroker;
  QScrollArea* sbTiles;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void LatheChanged(const QString& machine);
  void ShowBrokerState();
  void LayOutTiles();

  QWidget* pnlTiles;
  std::map<QString, TLatheTileView*> Tiles;
};
