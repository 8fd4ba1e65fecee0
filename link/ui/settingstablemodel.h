#pragma once

#include <QAbstractTableModel>
#include <vector>

#include "cncsetting.h"

// The link's settings list as a table of four columns: Number, Name, Value,
// Kind. It reads the list itself, so a value changed in the list shows at the
// next repaint; the list is not owned.
class TSettingsTableModel : public QAbstractTableModel {
 public:
  enum TColumn { colNumber = 0, colName = 1, colValue = 2, colKind = 3, ColumnCount = 4 };

  using QAbstractTableModel::QAbstractTableModel;

  // Shows settings (may be null: no rows) from now on.
  void SetSettings(const std::vector<TCNCSetting>* settings);
  // The row's texts changed in the list.
  void RowChanged(int row);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

 private:
  const std::vector<TCNCSetting>* Settings = nullptr;
};
