/*
 * Builds the tool-change prompt and lays it out top to bottom: caption, optional tool picture,
 * then the button strip, with the window's height fitted to the strip. SetRequest sets the
 * caption, Picture and whether Continue is enabled. ArrangeLayout reads Picture and runs on every
 * show, so a request set before showing is placed correctly. The spindle-stop button acts only
 * once GCodeSender is set.
 */
#include "frmtoolchange.h"

#include <QFrame>
#include <QLabel>
#include <QPixmap>

#include "cnctool.h"
#include "gcodesender.h"
#include "readoutformat.h"
#include "readoutlabel.h"

namespace {

// The prompt must fit the 800-pixel screen with its text and buttons.
constexpr int MaxPictureWidth = TfrmToolChange::ClientWidth - 16;
// MaxPictureWidth works out to 827 - 16 = 811 pixels; larger pictures are scaled down to fit this
// box.
constexpr int MaxPictureHeight = 360;

}  // namespace

TfrmToolChange::TfrmToolChange(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmToolChange"));
  setWindowTitle(QStringLiteral("Change Tool Dialog"));

  lblCaption = new TReadoutLabel(QStringLiteral("lblCaption"),
                                 QStringLiteral("Please change tool to  "), 43, this);
  lblCaption->PlaceIn(QRect(4, 9, 813, 128), Qt::AlignCenter);
  lblCaption->setWordWrap(true);
  // Long tool names are drawn smaller rather than cut.
  lblCaption->SetShrinkToFit(20);

  imgTool = new QLabel(this);
  imgTool->setObjectName(QStringLiteral("imgTool"));
  // Only the left edge matters here; ArrangeLayout sets the final top and size.
  imgTool->move(344, 0);

  spnButtons = new QFrame(this);
  spnButtons->setObjectName(QStringLiteral("spnButtons"));
  spnButtons->setGeometry(8, 0, 809, 225);

  btnContinue = MakeLargeButton(spnButtons, QStringLiteral("btnContinue"), PictureRun);
  btnContinue->setGeometry(32, 32, 161, 161);
  OnClick(btnContinue, [this] { accept(); });
  btnStop = MakeLargeButton(spnButtons, QStringLiteral("btnStop"), PictureStop);
  btnStop->setGeometry(312, 32, 161, 161);
  OnClick(btnStop, [this] { reject(); });
  btnSpindleStop =
      MakeLargeButton(spnButtons, QStringLiteral("btnSpindleStop"), PictureSpindleStop);
  btnSpindleStop->setGeometry(632, 32, 161, 161);
  OnClick(btnSpindleStop, [this] {
    if (GCodeSender) GCodeSender->ToggleSpindleStop();
  });
  // Sizes the window at once, without a picture, so it has a height before the first request.
  ArrangeLayout();
}

void TfrmToolChange::SetRequest(const QString& line, const TCNCTool* tool) {
  const QString name = tool ? tool->Name : QStringLiteral("This tool is not in the tool table");
  lblCaption->SetText(ToolChangeCaption(line, name));
  // The old picture is dropped first, so a tool with no picture data, or data that does not load,
  // leaves Picture null and the picture hidden.
  Picture = QImage();
  if (tool && !tool->Picture.isEmpty()) Picture.loadFromData(tool->Picture);
  btnContinue->setEnabled(tool != nullptr);
}

void TfrmToolChange::ArrangeLayout() {
  // One past the caption's bottom edge plus a 16-pixel gap: for a caption from y 9 to 136 this is
  // 153.
  const int pictureTop = lblCaption->geometry().bottom() + 1 + 16;
  if (Picture.isNull()) {
    imgTool->hide();
    // Without a picture the buttons move up to take its place directly under the caption.
    imgTool->move(imgTool->x(), pictureTop);
    spnButtons->move(spnButtons->x(), pictureTop);
  } else {
    QPixmap pixmap = QPixmap::fromImage(Picture);
    // KeepAspectRatio fits both limits: a 1000 by 500 picture becomes 720 by 360, since 360 high
    // is the tighter bound.
    if (pixmap.width() > MaxPictureWidth || pixmap.height() > MaxPictureHeight)
      pixmap = pixmap.scaled(MaxPictureWidth, MaxPictureHeight, Qt::KeepAspectRatio,
                             Qt::SmoothTransformation);
    imgTool->setPixmap(pixmap);
    // Left edge 344 as designed; a picture too wide for that is centred.
    const int left =
        344 + pixmap.width() <= ClientWidth - 8 ? 344 : (ClientWidth - pixmap.width()) / 2;
    imgTool->setGeometry(left, pictureTop, pixmap.width(), pixmap.height());
    imgTool->show();
    spnButtons->move(spnButtons->x(), imgTool->geometry().bottom() + 1 + 16);
  }
  // Width stays ClientWidth; height is the strip's bottom edge plus one, so no space is left below
  // the buttons.
  setFixedSize(ClientWidth, spnButtons->geometry().bottom() + 1);
}

void TfrmToolChange::showEvent(QShowEvent* event) {
  // Arranged before the base class shows the window, so it appears at the size for the current
  // request.
  ArrangeLayout();
  QDialog::showEvent(event);
}
