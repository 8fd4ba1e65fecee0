/*
 * Builds the tool library panel and edits the sender's Tools vector in place. The grid holds no
 * data of its own. It asks CellText for each cell by row and reports selection to
 * dgToolsSelectCell, which shows the selected tool's stored picture or the drawn default. Each
 * edit finds its tool through SelectedTool, changes the shared tool object and repaints that row.
 * Adding and removing change the vector; saving and applying a tool are left to the sender.
 * FormShow resets the row count from Tools on every show.
 */
#include "frmtoollibrary.h"

#include <QLabel>
#include <QPainter>
#include <QPixmap>

#include "drawgrid.h"
#include "drawnsymbols.h"
#include "frminputstring.h"
#include "frmnuminput.h"
#include "gcodesender.h"
#include "panelbox.h"
#include "picturebutton.h"
#include "programscreenparts.h"
#include "tahomafont.h"

namespace {

// The picture area's fixed size: larger pictures are scaled down to fit it, smaller ones are shown
// at their own size.
const QSize PictureSize(233, 217);
constexpr int ButtonGap = 12;

}  // namespace

TfrmToolLibrary::TfrmToolLibrary(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("frmToolLibrary"));
  setWindowTitle(QStringLiteral("CNC tool library"));
  resize(600, 800);

  lblCaption = new QLabel(QStringLiteral("CNC tool library"), this);
  lblCaption->setObjectName(QStringLiteral("lblCaption"));
  lblCaption->setFont(TahomaFont(43, false));
  lblCaption->setAlignment(Qt::AlignCenter);

  dgTools = new TDrawGrid(this);
  dgTools->setObjectName(QStringLiteral("dgTools"));
  dgTools->SetColWidths({64, 0, 102, 102});
  // Cells are drawn through callbacks, so the grid always reads the live table rather than a copy.
  dgTools->OnCellText = [this](int column, qsizetype row) { return CellText(column, row); };
  dgTools->OnSelectCell = [this](qsizetype row) { dgToolsSelectCell(row); };

  imgTool = new QLabel(this);
  imgTool->setObjectName(QStringLiteral("imgTool"));
  imgTool->setAlignment(Qt::AlignCenter);
  ShowPicture(DefaultPicture());

  // Each row gives the pointer member to fill, the object name, the picture and the handler; a
  // null handler makes the button close the dialog.
  struct TButton {
    TPictureButton** button;
    const char* name;
    int picture;
    void (TfrmToolLibrary::*click)();
  };
  const TButton buttons[] = {
      {&btnEditID, "btnEditID", Picture64ID, &TfrmToolLibrary::btnEditIDClick},
      {&btnName, "btnName", Picture64Name, &TfrmToolLibrary::btnNameClick},
      {&btnEditXOffset, "btnEditXOffset", Picture64XOffset, &TfrmToolLibrary::btnEditXOffsetClick},
      {&btnEditZOffset, "btnEditZOffset", Picture64ZOffset, &TfrmToolLibrary::btnEditZOffsetClick},
      {&btnAddTool, "btnAddTool", Picture64Add, &TfrmToolLibrary::btnAddToolClick},
      {&btnRemoveTool, "btnRemoveTool", Picture64Remove, &TfrmToolLibrary::btnRemoveToolClick},
      {&btnSave, "btnSave", Picture64Save, &TfrmToolLibrary::btnSaveClick},
      {&btnSelectTool, "btnSelectTool", Picture64Tool, &TfrmToolLibrary::btnSelectToolClick},
      {&btnClose, "btnClose", Picture64Exit, nullptr},
  };
  for (const TButton& b : buttons) {
    const auto click = b.click;
    *b.button = MakeProgramButton(this, QString::fromLatin1(b.name), b.picture, [this, click] {
      if (click)
        (this->*click)();
      else
        accept();
    });
    // Buttons keeps the table's order, which ArrangeControls uses to place them row by row.
    Buttons.push_back(*b.button);
  }
  ArrangeControls();
}

void TfrmToolLibrary::ArrangeControls() {
  const int w = width();
  lblCaption->setGeometry(0, 8, w, 56);
  dgTools->setGeometry(8, 72, w - 16, 384);
  imgTool->setGeometry(QRect(QPoint(8, 472), PictureSize));
  // Three rows of three buttons right of the picture.
  const int left = w - 8 - 3 * SmallButtonSide - 2 * ButtonGap;
  for (size_t i = 0; i < Buttons.size(); ++i)
    Buttons[i]->move(left + int(i % 3) * (SmallButtonSide + ButtonGap),
                     472 + int(i / 3) * (SmallButtonSide + ButtonGap));
}

void TfrmToolLibrary::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  // Placement depends on width(), so the controls are laid out again after every resize.
  ArrangeControls();
}

QImage TfrmToolLibrary::DefaultPicture() {
  QImage picture(PictureSize, QImage::Format_ARGB32_Premultiplied);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  // The box is a square 40 px smaller than the shorter side and centred. For 233 by 217 the side
  // is 177 and the box starts at (28, 20).
  const int side = std::min(PictureSize.width(), PictureSize.height()) - 40;
  const QRectF box((PictureSize.width() - side) / 2.0, (PictureSize.height() - side) / 2.0, side,
                   side);
  DrawnSymbols::LatheTool(painter, box, QColor(0xb0, 0xb4, 0xba));
  return picture;
}

void TfrmToolLibrary::ShowPicture(const QImage& picture) {
  // A null image clears the label. dgToolsSelectCell passes one for a tool whose picture is empty
  // or does not load.
  if (picture.isNull()) {
    imgTool->setPixmap(QPixmap());
    return;
  }
  QPixmap pixmap = QPixmap::fromImage(picture);
  // Only larger pictures are scaled, keeping their aspect ratio: a 466 by 200 image becomes 233 by
  // 100.
  if (pixmap.width() > PictureSize.width() || pixmap.height() > PictureSize.height())
    pixmap = pixmap.scaled(PictureSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  imgTool->setPixmap(pixmap);
}

void TfrmToolLibrary::showEvent(QShowEvent* event) {
  FormShow();
  QDialog::showEvent(event);
}

void TfrmToolLibrary::FormShow() {
  // Without a sender, the row count from the last show stays.
  if (!GCodeSender) return;
  dgTools->SetRowCount(qsizetype(GCodeSender->Tools.size()));
  dgTools->viewport()->update();
}

QString TfrmToolLibrary::CellText(int column, qsizetype row) const {
  // Rows outside the table give empty text, so a grid whose row count lags the table draws blanks
  // instead of reading past the end.
  if (!GCodeSender || row < 0 || row >= qsizetype(GCodeSender->Tools.size())) return QString();
  const TCNCTool& tool = *GCodeSender->Tools[size_t(row)];
  switch (column) {
    case 0:
      return tool.ID;
    case 1:
      return tool.Name;
    case 2:
      return FloatToStrC(tool.Offset.X, 3);
    // Column 3, and any higher column, shows the Z offset.
    default:
      return FloatToStrC(tool.Offset.Z, 3);
  }
}

TCNCToolPtr TfrmToolLibrary::SelectedTool() const {
  const qsizetype row = dgTools->Row();
  // The same bounds check as in CellText; a null result makes every editor return without doing
  // anything.
  if (!GCodeSender || row < 0 || row >= qsizetype(GCodeSender->Tools.size())) return nullptr;
  return GCodeSender->Tools[size_t(row)];
}

// The row argument is ignored; the selection is read again through SelectedTool.
void TfrmToolLibrary::dgToolsSelectCell(qsizetype) {
  const TCNCToolPtr tool = SelectedTool();
  if (!tool) {
    ShowPicture(DefaultPicture());
    return;
  }
  QImage picture;
  // A tool with no stored picture shows an empty area, not the default picture.
  if (!tool->Picture.isEmpty()) picture.loadFromData(tool->Picture);
  ShowPicture(picture);
}

void TfrmToolLibrary::EditText(bool identifier) {
  const TCNCToolPtr tool = SelectedTool();
  if (!tool || !frmInputString) return;
  // This is a reference into the shared tool, so the assignment below changes the table itself.
  QString& field = identifier ? tool->ID : tool->Name;
  QString value = field;
  // Cancelling the string dialog leaves the field as it was.
  if (!frmInputString->Execute(QString(), value)) return;
  // The tool file separates its fields with "|": one inside a field would
  // shift the fields of the line and lose the tool at the next start.
  if (value.contains(u'|')) {
    ShowPanelError(this, QStringLiteral("\"%1\" is unchanged.").arg(field),
                   QStringLiteral("A tool's %1 cannot hold \"|\": it separates the fields of the "
                                  "tool file.")
                       .arg(identifier ? QStringLiteral("ID") : QStringLiteral("name")));
    return;
  }
  field = value;
  // Only the row is repainted; nothing is written to the tool file here.
  dgTools->InvalidateRow(dgTools->Row());
}

void TfrmToolLibrary::btnEditIDClick() {
  EditText(true);
}

void TfrmToolLibrary::btnNameClick() {
  EditText(false);
}

void TfrmToolLibrary::EditOffset(bool xAxis) {
  const TCNCToolPtr tool = SelectedTool();
  if (!tool || !frmNumInput) return;
  // As in EditText, the offset is changed through a reference into the tool object.
  double& offset = xAxis ? tool->Offset.X : tool->Offset.Z;
  const QString axis = xAxis ? QStringLiteral("X") : QStringLiteral("Z");
  QString value = FloatToStrC(offset, 3);
  if (!frmNumInput->Execute(QStringLiteral("%1 offset %2 ").arg(axis, tool->ID), value)) return;
  try {
    // The offset is assigned only if parsing succeeds, so after a bad number it keeps its old
    // value, which the error message then shows.
    offset = StrToFloatC(value);
  } catch (const TConversionError&) {
    ShowPanelError(
        this,
        QStringLiteral("The %1 offset of %2 stays %3.").arg(axis, tool->ID, FloatToStrC(offset, 3)),
        QStringLiteral("\"%1\" is not a number.").arg(value));
    return;
  }
  dgTools->InvalidateRow(dgTools->Row());
}

void TfrmToolLibrary::btnEditXOffsetClick() {
  EditOffset(true);
}

void TfrmToolLibrary::btnEditZOffsetClick() {
  EditOffset(false);
}

void TfrmToolLibrary::btnAddToolClick() {
  if (!GCodeSender) return;
  // A new default tool goes to the end of the table, and the row set below selects it.
  GCodeSender->Tools.push_back(std::make_shared<TCNCTool>());
  const auto count = qsizetype(GCodeSender->Tools.size());
  dgTools->SetRowCount(count);
  dgTools->SetRow(count - 1);
  dgTools->viewport()->update();
}

void TfrmToolLibrary::btnRemoveToolClick() {
  // The table is never emptied: with one tool left, Remove does nothing.
  if (!GCodeSender || GCodeSender->Tools.size() < 2) return;
  const qsizetype row = dgTools->Row();
  if (row < 0 || row >= qsizetype(GCodeSender->Tools.size())) return;
  // A tool in force stays in force (the sender keeps it) until another
  // tool is applied or the controller is reset.
  GCodeSender->Tools.erase(GCodeSender->Tools.begin() + row);
  dgTools->SetRowCount(qsizetype(GCodeSender->Tools.size()));
  // After the erase the picture is refreshed for whatever row the grid now reports as selected.
  dgToolsSelectCell(dgTools->Row());
  dgTools->viewport()->update();
}

void TfrmToolLibrary::btnSaveClick() {
  if (!GCodeSender) return;
  try {
    // Any std::exception from saving is shown to the operator, and the table in memory stays as
    // edited.
    GCodeSender->SaveTools(ToolFileName);
  } catch (const std::exception& error) {
    ShowPanelError(this, QStringLiteral("The tool table was not saved."),
                   QString::fromStdString(error.what()));
  }
}

void TfrmToolLibrary::btnSelectToolClick() {
  // A negative row means no tool is selected.
  if (!GCodeSender || dgTools->Row() < 0) return;
  if (GCodeSender->ProgramOnMachine()) {
    ShowPanelError(this, QStringLiteral("The program is running."),
                   QStringLiteral("A tool cannot be selected while it runs, holds or waits for "
                                  "the controller's answers: its offset command would come "
                                  "between the program's lines."));
    return;
  }
  // The grid row is passed to the sender as an index; beyond the checks above, no further check is
  // made here.
  GCodeSender->ApplyToolAt(dgTools->Row());
}
