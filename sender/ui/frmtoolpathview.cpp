/*
 * Shows the toolpath canvas in a dialog with a caption naming the loaded file, an info line and a
 * close button, and passes the canvas's line touches on through OnLineSelected. Every show, and
 * every program load while the dialog is visible, hands the canvas the sender, renames the caption
 * and rebuilds the drawing. The info text is set at once and again when the canvas reports the
 * path built, because only then are the skipped lines counted.
 */
#include "frmtoolpathview.h"

#include <QFileInfo>
#include <QLabel>

#include "gcodesender.h"
#include "labeldrag.h"
#include "panelwidgets.h"
#include "picturebutton.h"
#include "promptlabel.h"
#include "tahomafont.h"
#include "toolpathcanvas.h"

TfrmToolpathView::TfrmToolpathView(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmToolpathView"));
  setWindowTitle(QStringLiteral("Toolpath"));
  setFixedSize(ClientWidth, ClientHeight);

  lblCaption = new TPromptLabel(QStringLiteral("lblCaption"), 43, QRect(8, 4, 867, 56), this);
  lblCaption->SetPrompt(QStringLiteral("Toolpath"));
  TLabelDrag::Enable(lblCaption);

  pbToolpath = new TToolpathCanvas(this);
  pbToolpath->setGeometry(8, 64, 867, 576);
  pbToolpath->OnLineTouched = [this](qsizetype line) {
    if (OnLineSelected) OnLineSelected(line);
  };
  // Runs later, from the canvas's work slices, after lblInfo below exists.
  pbToolpath->OnBuilt = [this] { lblInfo->setText(InfoText()); };

  lblInfo = new QLabel(this);
  lblInfo->setObjectName(QStringLiteral("lblInfo"));
  lblInfo->setTextFormat(Qt::PlainText);
  lblInfo->setFont(TahomaFont(18, false));
  lblInfo->setWordWrap(true);
  lblInfo->setGeometry(8, 648, 778, 81);

  btnClose = MakePictureButton(this, QStringLiteral("btnClose"), QStringLiteral("ilButtons64"),
                               QStringLiteral("64_exit"), QRect(794, 648, 81, 81));
  connect(btnClose, &QAbstractButton::clicked, this, &QDialog::close);
}

QString TfrmToolpathView::InfoText() const {
  QString text = QStringLiteral("Touch the path to select its line in the G-code view.");
  const TToolpath& path = pbToolpath->Path();
  if (path.SkippedLines == 0) return text;
  QStringList first;
  for (const qint32 line : path.FirstSkipped) first << QString::number(line);
  // FirstSkipped holds only some of the skipped lines; with SkippedLines 5 and FirstSkipped {3, 9}
  // the text ends "5 - 3, 9, ...".
  if (path.SkippedLines > qsizetype(path.FirstSkipped.size())) first << QStringLiteral("...");
  return text + QStringLiteral("\nLines not drawn (not understood): %1 - %2")
                    .arg(path.SkippedLines)
                    .arg(first.join(QStringLiteral(", ")));
}

void TfrmToolpathView::showEvent(QShowEvent* event) {
  // Reads before the base show, so the canvas already has a fresh builder when it starts its own
  // tick.
  ReadProgram();
  QDialog::showEvent(event);
}

void TfrmToolpathView::ProgramLoaded() {
  // A hidden view waits, since its next show reads the program anyway.
  if (isVisible()) ReadProgram();
}

void TfrmToolpathView::ReadProgram() {
  pbToolpath->GCodeSender = GCodeSender;
  const QString name = GCodeSender ? QFileInfo(GCodeSender->FileName).fileName() : QString();
  // Only the file name is shown, without its folders; with no sender or no name the caption stays
  // plain.
  lblCaption->SetPrompt(name.isEmpty() ? QStringLiteral("Toolpath")
                                       : QStringLiteral("Toolpath: %1").arg(name));
  pbToolpath->Rebuild();
  lblInfo->setText(InfoText());
}
