/*
 * Shows the controller settings list as a fixed-row table that is scrolled by dragging a finger.
 * Each setting is changed through a mask, yes/no or number dialog, depending on its kind. Every
 * showing reloads the model from Settings but keeps the scroll position and selection. Edits go
 * straight into the entries of Settings; Save and Cancel only close the dialog with accept or
 * reject.
 */
#include "frmeditsettings.h"

#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>

#include "dialogbuttons.h"
#include "frmboolinput.h"
#include "frmmaskinput.h"
#include "frmnuminput.h"
#include "screenparts.h"
#include "settingcelldelegate.h"
#include "settingstablemodel.h"
#include "settingvalue.h"
#include "tahomafont.h"

namespace {

// Widths in pixels of the fixed columns; the name column takes whatever width is left.
constexpr int NumberWidth = 64;
constexpr int ValueWidth = 128;
constexpr int KindWidth = 128;

}  // namespace

TfrmEditSettings::TfrmEditSettings(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmEditSettings"));
  setWindowTitle(QStringLiteral("Edit Settings"));
  setFixedSize(ClientWidth, ClientHeight);

  lblCaption = MakeCaptionLabel(this, QStringLiteral("GRBL Settings"), QRect(16, 4, 807, 57));

  Model = new TSettingsTableModel(this);
  dgSettings = new QTableView(this);
  dgSettings->setObjectName(QStringLiteral("dgSettings"));
  dgSettings->setGeometry(16, 64, 807, 508);
  dgSettings->setFont(TahomaFont(21, false));
  dgSettings->setModel(Model);
  dgSettings->setItemDelegate(new TSettingCellDelegate(dgSettings));
  dgSettings->horizontalHeader()->hide();
  dgSettings->verticalHeader()->hide();
  dgSettings->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  dgSettings->verticalHeader()->setMinimumSectionSize(RowHeight);
  dgSettings->verticalHeader()->setDefaultSectionSize(RowHeight);
  dgSettings->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  dgSettings->setSelectionBehavior(QAbstractItemView::SelectRows);
  dgSettings->setSelectionMode(QAbstractItemView::SingleSelection);
  // Cells are never edited in place; all changes go through btnEditSetting and its dialogs.
  dgSettings->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // With per-item scrolling, the scroll bar's value is a row index, which TopRow and SetTopRow
  // depend on.
  dgSettings->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  dgSettings->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  dgSettings->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Selecting a row does not scroll the view; only a drag or the scroll bar does.
  dgSettings->setAutoScroll(false);
  dgSettings->setWordWrap(false);
  // Watches the viewport's mouse events so a drag can scroll the list in steps of one row.
  dgSettings->viewport()->installEventFilter(this);

  btnEditSetting =
      MakeDialogButton(this, QStringLiteral("btnEditSetting"), QStringLiteral("Edit Setting"));
  btnEditSetting->setGeometry(16, 584, 230, 65);
  connect(btnEditSetting, &QPushButton::clicked, this, [this] { btnEditSettingClick(); });
  btnSave = MakeDialogButton(this, QStringLiteral("btnSave"), QStringLiteral("Save Settings"));
  btnSave->setGeometry(304, 584, 230, 65);
  connect(btnSave, &QPushButton::clicked, this, &QDialog::accept);
  btnCancel = MakeDialogButton(this, QStringLiteral("btnCancel"), QStringLiteral("Cancel"));
  btnCancel->setGeometry(593, 584, 230, 65);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

int TfrmEditSettings::TopRow() const {
  return dgSettings->verticalScrollBar()->value();
}

void TfrmEditSettings::SetTopRow(int row) {
  dgSettings->verticalScrollBar()->setValue(row);
}

int TfrmEditSettings::SelectedRow() const {
  const QModelIndexList rows = dgSettings->selectionModel()->selectedRows();
  // Returns -1 when no row is selected.
  return rows.isEmpty() ? -1 : rows.first().row();
}

void TfrmEditSettings::showEvent(QShowEvent* event) {
  FormShow();
  QDialog::showEvent(event);
}

// The list is read afresh; the scroll position and the selected row stay as
// the last opening left them.
void TfrmEditSettings::FormShow() {
  // Both are read before the model reloads, which can reset the view.
  const int top = TopRow();
  const int selected = SelectedRow();
  Model->SetSettings(Settings);
  const int scrollBarWidth = dgSettings->verticalScrollBar()->sizeHint().width();
  dgSettings->setColumnWidth(TSettingsTableModel::colNumber, NumberWidth);
  dgSettings->setColumnWidth(TSettingsTableModel::colValue, ValueWidth);
  dgSettings->setColumnWidth(TSettingsTableModel::colKind, KindWidth);
  // The name column fills the rest of the width: a table 807 wide with a 16-pixel scroll bar gives
  // 807-64-128-128-16-4 = 467.
  dgSettings->setColumnWidth(
      TSettingsTableModel::colName,
      dgSettings->width() - NumberWidth - ValueWidth - KindWidth - scrollBarWidth - 4);
  const int rows = Model->rowCount();
  // A remembered row that is no longer in the list falls back to row 0: with 30 rows, a remembered
  // row 35 selects row 0.
  if (rows > 0) dgSettings->selectRow(selected >= 0 && selected < rows ? selected : 0);
  // The scroll position is restored last, after the selection has been made.
  SetTopRow(top);
}

bool TfrmEditSettings::eventFilter(QObject* watched, QEvent* event) {
  if (watched != dgSettings->viewport()) return QDialog::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::MouseButtonPress:
      TouchY = qRound(static_cast<QMouseEvent*>(event)->position().y());
      Dragging = true;
      // The press is passed on, so the row under the finger is selected.
      return false;  // the touch also selects its row
    case QEvent::MouseMove:
      if (!Dragging) return false;
      PointerMoved(qRound(static_cast<QMouseEvent*>(event)->position().y()));
      return true;  // a drag scrolls; it does not select other rows
    case QEvent::MouseButtonRelease:
      Dragging = false;
      return false;
    default:
      return false;
  }
}

// Moving the pointer up shows earlier rows, moving it down later ones, one
// row per step of more than ScrollStep pixels.
void TfrmEditSettings::PointerMoved(int y) {
  // TouchY moves to y after each step, so every further ScrollStep pixels of the same drag scroll
  // one more row. Going past the last row is clamped by the scroll bar.
  if (TouchY - y > ScrollStep) {
    if (TopRow() > 0) SetTopRow(TopRow() - 1);
    TouchY = y;
  }
  if (y - TouchY > ScrollStep) {
    SetTopRow(TopRow() + 1);
    TouchY = y;
  }
}

void TfrmEditSettings::btnEditSettingClick() {
  const int row = SelectedRow();
  // Does nothing when there is no settings list or no row is selected.
  if (!Settings || row < 0 || row >= int(Settings->size())) return;
  // The list never grows or shrinks, so the reference outlives the dialogs
  // below even when setting lines arrive while they are open.
  TCNCSetting& setting = (*Settings)[size_t(row)];
  QString value = setting.Value;
  // The setting's kind picks the dialog; if that dialog is not set, the value stays unchanged.
  if (setting.IsMask()) {
    if (frmMaskInput && frmMaskInput->Execute(setting.Name, value, setting.BitLabels))
      setting.Value = value;
  } else if (setting.IsBoolean()) {
    if (frmBoolInput && frmBoolInput->Execute(setting.Name, value)) setting.Value = value;
  } else if (frmNumInput && frmNumInput->Execute(
                                QStringLiteral("%1, %2").arg(setting.Name, setting.Kind), value)) {
    // Only the number dialog's result is checked; mask and yes/no values are stored as returned.
    if (IsSettingNumber(value))
      setting.Value = value;
    else
      RefuseValue(setting, value);
  }
  // The row is redrawn even when the dialog was cancelled.
  Model->RowChanged(row);
  dgSettings->viewport()->update();
}

// The controller would answer such a value with an error; it is not stored.
void TfrmEditSettings::RefuseValue(const TCNCSetting& setting, const QString& value) {
  const QString text = QStringLiteral("\"%1\" is not a number.").arg(value);
  const QString details =
      QStringLiteral("$%1 %2 keeps %3.").arg(setting.Number, setting.Name, setting.Value);
  // When OnError is set, it replaces the message box entirely.
  if (OnError) {
    OnError(this, text, details);
    return;
  }
  QMessageBox box(QMessageBox::Warning, windowTitle(), text, QMessageBox::Ok, this);
  box.setInformativeText(details);
  box.setFont(TahomaFont(21, false));
  box.exec();
}
