#pragma once

#include <QDialog>
#include <functional>
#include <vector>

#include "cncsetting.h"

class QLabel;
class QPushButton;
class QTableView;
class TfrmBoolInput;
class TfrmMaskInput;
class TfrmNumInput;
class TSettingsTableModel;

// The settings editor: the controller's settings in a touch-scrolled grid
// (Number, Name, Value, Kind), edited one at a time through the mask, boolean
// or numeric dialog by their Kind. Values are changed in the link's own list,
// so Cancel does not undo them; Save Settings and Cancel only close the
// dialog with their answer, and the main screen writes the settings on Save.
//
//   frmEditSettings->Settings = &cnc.Settings;
//   if (frmEditSettings->exec() == QDialog::Accepted) cnc.WriteSettings();
class TfrmEditSettings : public QDialog {
 public:
  explicit TfrmEditSettings(QWidget* parent = nullptr);

  // Outer size as designed; the window frame takes 16 by 39 of it.
  static constexpr int ClientWidth = 855 - 16;
  static constexpr int ClientHeight = 697 - 39;
  static constexpr int RowHeight = 32;
  // Pointer travel that scrolls the grid by one row (more than this).
  static constexpr int ScrollStep = 35;

  // The link's settings list, set by the main screen before every opening;
  // not owned.
  std::vector<TCNCSetting>* Settings = nullptr;
  int TouchY = 0;         // where the current scroll step started
  bool Dragging = false;  // the pointer is pressed on the grid

  // Shows an error box (text, then details in smaller type); set by the
  // main screen to its own boxes. Without it a plain message box is shown.
  std::function<void(QWidget* parent, const QString& text, const QString& details)> OnError;

  // The input dialogs, made after this one at start-up and handed over then.
  TfrmMaskInput* frmMaskInput = nullptr;
  TfrmBoolInput* frmBoolInput = nullptr;
  TfrmNumInput* frmNumInput = nullptr;

  QLabel* lblCaption;
  QTableView* dgSettings;
  QPushButton* btnEditSetting;
  QPushButton* btnSave;
  QPushButton* btnCancel;

  // Edits the selected setting by its Kind; nothing without a selection. A
  // numeric setting given a text that is not a number keeps its value, and
  // a box says why.
  void btnEditSettingClick();

  // First row shown at the top of the grid, and moving it (kept in range).
  int TopRow() const;
  void SetTopRow(int row);
  // The selected row, or -1.
  int SelectedRow() const;

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FormShow();
  void PointerMoved(int y);
  void RefuseValue(const TCNCSetting& setting, const QString& value);

  TSettingsTableModel* Model;
};
