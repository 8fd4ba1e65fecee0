#pragma once

#include <QWidget>

#include "shopboardmodel.h"

// One lathe on the shop board: a touch-sized plate in the colour of its
// state (the colours of the panel's state pictures; grey when offline)
// with the machine's name, its state, program, progress and time left.
class TLatheTileView : public QWidget {
 public:
  explicit TLatheTileView(QWidget* parent = nullptr);

  static constexpr int TileWidth = 400;
  static constexpr int TileHeight = 230;

  void Show(const TLatheTile& tile);
  const TLatheTile& Tile() const { return Shown; }

  // What the tile says, line by line, as drawn.
  QString StateText() const;
  QString ProgressText() const;
  QString TimeLeftText() const;
  QColor PlateColour() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TLatheTile Shown;
};
