/*
 * Builds the program view and routes the line-changing buttons through one check, EditableRow,
 * which yields the selected row only when a sender is set, the row is a program line and nothing
 * of the program is on the machine. The grid keeps no text of its own: CellText reads the sender's
 * Lines each time a cell is drawn. After any insert or erase, LinesChanged therefore sets the
 * grid's row count anew and also tells the sender the program was edited. FormShow rereads the
 * line count, current line and file name on each show, and the sender's answer callback redraws
 * single rows while the view is visible.
 */
#include "frmgcodeview.h"

#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <string_view>

#include "drawgrid.h"
#include "frminputstring.h"
#include "gcodesender.h"
#include "labeldrag.h"
#include "panelbox.h"
#include "picturebutton.h"
#include "programscreenparts.h"
#include "promptlabel.h"

namespace {

const QString Busy = QStringLiteral("The program is running.");
const QString BusyDetails = QStringLiteral(
    "Lines cannot be edited, inserted, deleted, saved or played while it runs, holds or waits "
    "for the controller's answers.");

// A program line holds 8-bit text; the first character that does not fit,
// or a null character when all do.
QChar FirstWideCharacter(const QString& text) {
  // Latin-1 covers the codes up to 0xFF, so a text that passes converts one character to one byte
  // with toLatin1.
  for (QChar c : text)
    if (c.unicode() > 0xFF) return c;
  return QChar();
}

}  // namespace

TfrmGCodeView::TfrmGCodeView(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmGCodeView"));
  setWindowTitle(QStringLiteral("GCode view"));
  setModal(false);
  setFixedSize(883, 736);

  lblCaption = new TPromptLabel(QStringLiteral("lblCaption"), 43, QRect(8, 4, 867, 56), this);
  lblCaption->SetPrompt(QStringLiteral("GCode view"));
  TLabelDrag::Enable(lblCaption);

  dgGCode = new TDrawGrid(this);
  dgGCode->setObjectName(QStringLiteral("dgGCode"));
  dgGCode->setGeometry(8, 64, 867, 560);
  dgGCode->SetColWidths({64, 0, 94});
  // Cells are fetched only as the grid draws them, through CellText.
  dgGCode->OnCellText = [this](int column, qsizetype row) { return CellText(column, row); };

  spnButtons = new QFrame(this);
  spnButtons->setObjectName(QStringLiteral("spnButtons"));
  spnButtons->setGeometry(8, 632, 867, SmallButtonSide);
  buttonRow = new QHBoxLayout(spnButtons);
  buttonRow->setContentsMargins(0, 0, 0, 0);
  buttonRow->setSpacing(8);
  // Stretch first and Close after it keeps Close at the right end, and gives AddButton a fixed
  // place to insert before.
  buttonRow->addStretch(1);
  btnClose =
      MakeProgramButton(spnButtons, QStringLiteral("btnClose"), Picture64Exit, [this] { close(); });
  buttonRow->addWidget(btnClose);

  btnEdit = AddButton(QStringLiteral("btnEdit"), Picture64Edit, [this] { btnEditClick(); });
  btnInsertLine =
      AddButton(QStringLiteral("btnInsertLine"), Picture64Add, [this] { btnInsertLineClick(); });
  btnDeleteLine =
      AddButton(QStringLiteral("btnDeleteLine"), Picture64Remove, [this] { btnDeleteLineClick(); });
  btnSave = AddButton(QStringLiteral("btnSave"), Picture64Save, [this] { btnSaveClick(); });
  btnPlayOne =
      AddButton(QStringLiteral("btnPlayOne"), Picture64PlayOne, [this] { btnPlayOneClick(); });
  btnToolpath =
      AddButton(QStringLiteral("btnToolpath"), Picture64Toolpath, [this] { btnToolpathClick(); });
  btnRunFromHere = AddButton(QStringLiteral("btnRunFromHere"), Picture64PlayHere,
                             [this] { btnRunFromHereClick(); });
}

TPictureButton* TfrmGCodeView::AddButton(const QString& name, int picture,
                                         std::function<void()> handler) {
  TPictureButton* button = MakeProgramButton(spnButtons, name, picture, std::move(handler));
  // Before the stretch that keeps Close at the right end.
  buttonRow->insertWidget(buttonRow->count() - 2, button);
  return button;
}

void TfrmGCodeView::SetGCodeSender(TGCodeSender* sender) {
  GCodeSender = sender;
  if (!sender) return;
  // Each answered line redraws only its own row; a hidden view skips it, since FormShow rereads
  // everything on the next show.
  sender->OnLineAnswered = [this](qsizetype index) {
    if (isVisible()) dgGCode->InvalidateRow(index);
  };
}

void TfrmGCodeView::showEvent(QShowEvent* event) {
  // FormShow runs before the base show, so the grid is filled before the dialog appears.
  FormShow();
  QDialog::showEvent(event);
}

void TfrmGCodeView::FormShow() {
  if (!GCodeSender) return;
  const qsizetype count = GCodeSender->LineCount();
  dgGCode->SetRowCount(count);
  const qsizetype current = GCodeSender->CurrentLine;
  // A current line outside the program selects the last line: CurrentLine 120 in a 100-line
  // program selects row 99, and an empty program passes -1.
  dgGCode->SetRow(current >= 0 && current < count ? current : count - 1);
  const QString name = QFileInfo(GCodeSender->FileName).fileName();
  // A program without a file name keeps the dialog's own title.
  lblCaption->SetPrompt(name.isEmpty() ? QStringLiteral("GCode view") : name);
  dgGCode->viewport()->update();
}

void TfrmGCodeView::ProgramLoaded() {
  if (isVisible()) FormShow();
}

QString TfrmGCodeView::CellText(int column, qsizetype row) const {
  // No sender, or a row outside the lines, gives an empty cell instead of an index past the
  // vector.
  if (!GCodeSender || row < 0 || row >= GCodeSender->LineCount()) return QString();
  const TGCodeLine& line = GCodeSender->Lines[size_t(row)];
  switch (column) {
    case 0:
      return line.NumberText();
    case 1:
      return line.TextString();
    // Every column past the second shows the controller's answer.
    default:
      return line.Response();
  }
}

qsizetype TfrmGCodeView::EditableRow() {
  if (!GCodeSender) return -1;
  const qsizetype row = dgGCode->Row();
  if (row < 0 || row >= GCodeSender->LineCount()) return -1;
  // The busy check comes after the row check, so the message appears only for a real line and a
  // press with no selection stays silent.
  if (GCodeSender->ProgramOnMachine()) {
    ShowPanelError(this, Busy, BusyDetails);
    return -1;
  }
  return row;
}

void TfrmGCodeView::LinesChanged(qsizetype selectRow) {
  // Lines has changed length; the grid's row count must follow before it reads cells again.
  GCodeSender->ProgramEdited();
  dgGCode->SetRowCount(GCodeSender->LineCount());
  dgGCode->SetRow(selectRow);
  dgGCode->viewport()->update();
}

void TfrmGCodeView::btnEditClick() {
  const qsizetype row = EditableRow();
  // Without the input dialog set, editing does nothing.
  if (row < 0 || !frmInputString) return;
  QString text = GCodeSender->Lines[size_t(row)].TextString();
  if (!frmInputString->Execute(QString(), text)) return;
  // Checked before toLatin1, which would turn such a character into another byte and store a line
  // different from what was typed.
  if (const QChar wide = FirstWideCharacter(text); !wide.isNull()) {
    ShowPanelError(this, QStringLiteral("Line %1 is unchanged.").arg(row),
                   QStringLiteral("A program line holds only 8-bit characters; \"%1\" is not one "
                                  "of them.")
                       .arg(wide));
    return;
  }
  const QByteArray bytes = text.toLatin1();
  // Since every character is below 0x100, byte index and character index agree, so command picks
  // both the byte for ByteText and the character from text.
  const size_t command =
      FindControllerByte(std::string_view(bytes.constData(), size_t(bytes.size())));
  if (command != std::string_view::npos) {
    ShowPanelError(this, QStringLiteral("Line %1 is unchanged.").arg(row),
                   QStringLiteral("The controller would take %1 (\"%2\") in it as a command of "
                                  "its own; such a character may stand only in a comment.")
                       .arg(ByteText(static_cast<unsigned char>(bytes[qsizetype(command)])),
                            text.mid(qsizetype(command), 1)));
    return;
  }
  // The dialog is modal, but an answer handled meanwhile cannot change
  // the lines; the row is still the one edited.
  GCodeSender->Lines[size_t(row)].SetText(text);
  // Only the text changed, so no renumbering is needed and redrawing the one row is enough.
  GCodeSender->ProgramEdited();
  dgGCode->InvalidateRow(row);
}

void TfrmGCodeView::btnInsertLineClick() {
  const qsizetype row = EditableRow();
  if (row < 0) return;
  auto& lines = GCodeSender->Lines;
  lines.insert(lines.begin() + row, TGCodeLine());
  GCodeSender->RenumberLines();
  LinesChanged(row);
}

void TfrmGCodeView::btnDeleteLineClick() {
  // One line always remains: a one-line program is not shortened.
  if (!GCodeSender || GCodeSender->LineCount() < 2) return;
  const qsizetype row = EditableRow();
  if (row < 0) return;
  auto& lines = GCodeSender->Lines;
  lines.erase(lines.begin() + row);
  GCodeSender->RenumberLines();
  // The next line to send cannot lie beyond the end of the program.
  GCodeSender->CurrentLine = std::min(GCodeSender->CurrentLine, GCodeSender->LineCount());
  // Deleting the last row selects the new last row: erasing row 5 of six leaves five lines and
  // selects row 4.
  LinesChanged(std::min(row, GCodeSender->LineCount() - 1));
}

void TfrmGCodeView::btnSaveClick() {
  if (!GCodeSender) return;
  if (GCodeSender->ProgramOnMachine()) {
    ShowPanelError(this, Busy, BusyDetails);
    return;
  }
  try {
    // Writes to the file the program came from; SaveProgram reports a failure by throwing, and its
    // text is shown while the view stays as it was.
    GCodeSender->SaveProgram(GCodeSender->FileName);
  } catch (const std::exception& error) {
    ShowPanelError(this, QStringLiteral("The program was not saved."),
                   QString::fromStdString(error.what()));
  }
}

void TfrmGCodeView::btnPlayOneClick() {
  const qsizetype row = EditableRow();
  if (row < 0) return;
  GCodeSender->SingleStep = true;
  // CurrentLine is set before RunFromCurrentLine, which starts from it.
  GCodeSender->CurrentLine = row;
  GCodeSender->RunFromCurrentLine();
  // Moving the selection on lets repeated presses play the program line by line; on the last line
  // it stays.
  if (row < GCodeSender->LineCount() - 1) dgGCode->SetRow(row + 1);
}
