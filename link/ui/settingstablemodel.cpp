/*
 * Presents a settings vector it does not own as a read-only four-column table. data reads the
 * vector on every call, so the vector must outlive the model or be swapped through SetSettings. A
 * changed row shows when RowChanged is called or the view next repaints.
 */
#include "settingstablemodel.h"

void TSettingsTableModel::SetSettings(const std::vector<TCNCSetting>* settings) {
  // The reset makes attached views drop their rows and indexes from the old list.
  beginResetModel();
  Settings = settings;
  endResetModel();
}

void TSettingsTableModel::RowChanged(int row) {
  // Out-of-range rows are ignored, including -1 when no row is selected.
  if (row < 0 || row >= rowCount()) return;
  emit dataChanged(index(row, 0), index(row, ColumnCount - 1), {Qt::DisplayRole});
}

int TSettingsTableModel::rowCount(const QModelIndex& parent) const {
  // A flat table: child indexes have no rows, and a null list has none either.
  return parent.isValid() || !Settings ? 0 : int(Settings->size());
}

int TSettingsTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : ColumnCount;
}

QVariant TSettingsTableModel::data(const QModelIndex& index, int role) const {
  // The row test also covers a null list, since rowCount is then 0.
  if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount()) return QVariant();
  const TCNCSetting& setting = (*Settings)[size_t(index.row())];
  switch (index.column()) {
    case colNumber:
      return setting.Number;
    case colName:
      return setting.Name;
    case colValue:
      return setting.Value;
    case colKind:
      return setting.Kind;
    default:
      return QVariant();
  }
}
