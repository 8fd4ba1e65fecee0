/*
 * Builds the shop board window: a caption, a broker status line and a scrolling panel of tile
 * views, one per machine. The client's messages go to Model.Take, whose OnLatheChange creates or
 * refreshes the machine's tile. The client's state changes update the broker line. Tiles sit in a
 * grid whose column count follows the viewport's width; the grid is laid out again on every resize
 * and whenever a tile is added.
 */
#include "frmshopboard.h"

#include <QCoreApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScroller>
#include <QSysInfo>

#include "lathetileview.h"
#include "machinetopics.h"
#include "tahomafont.h"

namespace {

constexpr int HeaderHeight = 64;

// The process id keeps two boards on one computer from using the same client id.
QString BoardClientId() {
  return QStringLiteral("velmora-board-%1-%2")
      .arg(MachineTopics::MachineName(QSysInfo::machineHostName()))
      .arg(QCoreApplication::applicationPid());
}

}  // namespace

TfrmShopBoard::TfrmShopBoard(const TMqttSettings& settings, QWidget* parent)
    : QWidget(parent),
      Client(settings, BoardClientId(), QString(), QByteArray(), {MachineTopics::EveryMachine()}) {
  setObjectName(QStringLiteral("frmShopBoard"));
  setWindowTitle(QStringLiteral("Velmora shop board"));
  resize(1280, 800);
  setAutoFillBackground(true);

  lblCaption = new QLabel(QStringLiteral("Shop board"), this);
  lblCaption->setObjectName(QStringLiteral("lblCaption"));
  lblCaption->setFont(TahomaFont(36, true));
  lblCaption->setGeometry(TileGap, 8, 360, HeaderHeight - 8);
  lblBroker = new QLabel(this);
  lblBroker->setObjectName(QStringLiteral("lblBroker"));
  lblBroker->setFont(TahomaFont(18, false));
  lblBroker->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

  sbTiles = new QScrollArea(this);
  sbTiles->setObjectName(QStringLiteral("sbTiles"));
  sbTiles->setFrameShape(QFrame::NoFrame);
  sbTiles->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  pnlTiles = new QWidget;
  sbTiles->setWidget(pnlTiles);
  // Dragging with the mouse or a finger scrolls the tiles.
  QScroller::grabGesture(sbTiles->viewport(), QScroller::LeftMouseButtonGesture);

  // The callbacks are set before Start, so no message or state change arrives without them.
  Model.OnLatheChange = [this](const QString& machine) { LatheChanged(machine); };
  Client.OnMessage = [this](const QString& topic, const QByteArray& payload) {
    Model.Take(topic, payload);
  };
  Client.OnStateChange = [this] { ShowBrokerState(); };
  // Shows "not started" before the client has reported anything.
  ShowBrokerState();
  Client.Start();
}

TLatheTileView* TfrmShopBoard::TileOf(const QString& machine) const {
  const auto tile = Tiles.find(machine);
  return tile == Tiles.end() ? nullptr : tile->second;
}

void TfrmShopBoard::LatheChanged(const QString& machine) {
  // operator[] inserts a null view for a new machine, which marks it to be created.
  TLatheTileView*& view = Tiles[machine];
  const bool added = !view;
  if (added) view = new TLatheTileView(pnlTiles);
  view->Show(Model.Lathes().at(machine));
  // Only a new tile changes the grid, so the layout runs only then.
  if (added) {
    LayOutTiles();
    view->show();
  }
}

void TfrmShopBoard::ShowBrokerState() {
  lblBroker->setText(QStringLiteral("Broker: ") + Client.StateText());
}

void TfrmShopBoard::LayOutTiles() {
  const int width = sbTiles->viewport()->width();
  // At least one column, even when the viewport is narrower than a tile.
  const int columns = std::max(1, (width - TileGap) / (TLatheTileView::TileWidth + TileGap));
  int index = 0;
  for (const auto& [machine, view] : Tiles) {
    const int column = index % columns, row = index / columns;
    view->move(TileGap + column * (TLatheTileView::TileWidth + TileGap),
               TileGap + row * (TLatheTileView::TileHeight + TileGap));
    ++index;
  }
  // Rounds up: 5 tiles in 2 columns need 3 rows. The panel's height follows, so the scroll area
  // can reach the last row.
  const int rows = (index + columns - 1) / columns;
  pnlTiles->resize(width, TileGap + rows * (TLatheTileView::TileHeight + TileGap));
}

void TfrmShopBoard::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The broker line starts right of the caption, which ends at 376.
  lblBroker->setGeometry(380, 8, width() - 380 - TileGap, HeaderHeight - 8);
  sbTiles->setGeometry(0, HeaderHeight, width(), height() - HeaderHeight);
  LayOutTiles();
}
