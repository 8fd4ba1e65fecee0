// The read-out on the left of the main screen: positions, spindle, inputs,
// tool, state picture, program progress, messages and the version bar.
#include <QFileInfo>
#include <QFrame>

#include "cnc.h"
#include "comport.h"
#include "frmmain.h"
#include "frmoverride.h"
#include "gcodesender.h"
#include "paintbox.h"
#include "panelstyle.h"
#include "readoutformat.h"
#include "readoutlabel.h"

namespace {

// Room kept free between the red indicators and the tool, and between the
// version text and the state text.
constexpr int IndicatorGap = 12;
// Between labels that share a row of the program panel.
constexpr int LabelGap = 16;
constexpr int VersionBarGap = 16;

QFrame* MakePanel(const QString& name, const QRect& rect, QWidget* parent) {
  auto* panel = new QFrame(parent);
  panel->setObjectName(name);
  panel->setGeometry(rect);
  panel->setFrameShape(QFrame::StyledPanel);
  return panel;
}

TReadoutLabel* Label(const QString& name, const QString& text, int height, QWidget* parent) {
  return new TReadoutLabel(name, text, height, parent);
}

TReadoutLabel* RedLabel(const QString& name, const QString& text, int height, QWidget* parent) {
  auto* label = Label(name, text, height, parent);
  MakeTextRed(label);
  return label;
}

}  // namespace

void TfrmMain::BuildReadout() {
  spnDRO = MakePanel(QStringLiteral("spnDRO"), QRect(0, 0, 681, 449), this);
  pbStatus = new TPaintBox(QStringLiteral("pbStatus"), spnDRO);
  pbStatus->setGeometry(1, 1, 679, 447);
  pbStatus->OnPaint = [this](QPainter& painter) { pbStatusPaint(painter); };

  lblX = Label(QStringLiteral("lblX"), QStringLiteral("X"), 85, spnDRO);
  lblX->PlaceLeft(16, 24);
  lblXpos = Label(QStringLiteral("lblXpos"), QStringLiteral("X.XXX"), 85, spnDRO);
  lblXpos->PlaceIn(QRect(128, 24, 529, 137), Qt::AlignRight | Qt::AlignTop);
  lblZ = Label(QStringLiteral("lblZ"), QStringLiteral("Z"), 85, spnDRO);
  lblZ->PlaceLeft(16, 160);
  lblZPos = Label(QStringLiteral("lblZPos"), QStringLiteral("Z.ZZZ"), 85, spnDRO);
  lblZPos->PlaceIn(QRect(120, 160, 537, 129), Qt::AlignRight | Qt::AlignTop);
  lblSpindle = Label(QStringLiteral("lblSpindle"), QStringLiteral("Spindle"), 85, spnDRO);
  lblSpindle->PlaceLeft(16, 296);
  lblSpindleSpeed = Label(QStringLiteral("lblSpindleSpeed"), QStringLiteral("Spd"), 85, spnDRO);
  lblSpindleSpeed->PlaceIn(QRect(308, 296, 349, 137), Qt::AlignRight | Qt::AlignTop);

  lblWCOX = Label(QStringLiteral("lblWCOX"), QStringLiteral("WCO:X"), 21, spnDRO);
  lblWCOX->PlaceLeft(15, 16);
  lblWCOZ = Label(QStringLiteral("lblWCOZ"), QStringLiteral("WCO:Z"), 21, spnDRO);
  lblWCOZ->PlaceLeft(15, 152);
  lblMPosX = Label(QStringLiteral("lblMPosX"), QStringLiteral("MPos: X"), 21, spnDRO);
  lblMPosX->PlaceRight(657, 16);
  lblMPosZ = Label(QStringLiteral("lblMPosZ"), QStringLiteral("MPos: Z"), 21, spnDRO);
  lblMPosZ->PlaceRight(657, 152);

  lblXLimit = RedLabel(QStringLiteral("lblXLimit"), QStringLiteral("X LIMIT"), 21, spnDRO);
  lblXLimit->PlaceRight(81, 416);
  lblYLimit = RedLabel(QStringLiteral("lblYLimit"), QStringLiteral("Y LIMIT"), 21, spnDRO);
  lblYLimit->PlaceRight(169, 416);
  lblZLimit = RedLabel(QStringLiteral("lblZLimit"), QStringLiteral("Z LIMIT"), 21, spnDRO);
  lblZLimit->PlaceRight(265, 416);
  lblDoor = RedLabel(QStringLiteral("lblDoor"), QStringLiteral("DOOR"), 21, spnDRO);
  lblDoor->PlaceRight(345, 416);
  lblProbe = RedLabel(QStringLiteral("lblProbe"), QStringLiteral("PROBE"), 21, spnDRO);
  lblProbe->PlaceRight(433, 416);
  lblCurrentTool = Label(QStringLiteral("lblCurrentTool"), QStringLiteral("TOOL"), 21, spnDRO);
  lblCurrentTool->PlaceRight(672, 416);
  KeepToolRightOfIndicators();
  lblCurrentTool->OnClick = [this] { lblGRBLVersionClick(); };

  spnCommands = MakePanel(QStringLiteral("spnCommands"), QRect(0, 448, 681, 161), this);

  spnGCodeInfo = MakePanel(QStringLiteral("spnGCodeInfo"), QRect(0, 608, 681, 153), this);
  const QString initial = QStringLiteral("lblGCodeInfo");
  lblCurrentGRBLGCode = Label(QStringLiteral("lblCurrentGRBLGCode"), initial, 21, spnGCodeInfo);
  lblCurrentGRBLGCode->PlaceLeft(16, 8);
  lblGCodeInfo = Label(QStringLiteral("lblGCodeInfo"), initial, 21, spnGCodeInfo);
  lblGCodeInfo->PlaceLeft(16, 40);
  lblError = RedLabel(QStringLiteral("lblError"), initial, 21, spnGCodeInfo);
  lblError->PlaceIn(QRect(16, 72, 649, 81), Qt::AlignLeft | Qt::AlignTop);
  lblError->setWordWrap(true);
  // The longest messages (a run stopped, with the lines that may have run)
  // take four lines.
  lblError->SetShrinkToFit(16);
  lblWorkingTime =
      Label(QStringLiteral("lblWorkingTime"), QStringLiteral("HH:MM:SS"), 21, spnGCodeInfo);
  lblWorkingTime->PlaceRight(673, 8);
  lblTimeEstimate = Label(QStringLiteral("lblTimeEstimate"), QString(), 21, spnGCodeInfo);
  lblTimeEstimate->PlaceRight(lblWorkingTime->x() - LabelGap, 8);

  spnGRBLVersion = MakePanel(QStringLiteral("spnGRBLVersion"), QRect(0, 760, 681, 41), this);
  lblGRBLVersion =
      Label(QStringLiteral("lblGRBLVersion"), QStringLiteral("GRBL Version"), 21, spnGRBLVersion);
  lblGRBLVersion->PlaceLeft(11, 5);
  lblGRBLVersion->OnClick = [this] { lblGRBLVersionClick(); };
  lblStatusSmall =
      Label(QStringLiteral("lblStatusSmall"), QStringLiteral("CNC Status"), 21, spnGRBLVersion);
  lblStatusSmall->PlaceRight(673, 4);
  lblStatusSmall->OnClick = [this] { lblGRBLVersionClick(); };

  lblGSenderStatus = Label(QStringLiteral("lblGSenderStatus"), QString(), 21, this);
  lblGSenderStatus->hide();
}

void TfrmMain::ShowStatus() {
  const TCNC& cnc = *CNC;
  const TGCodeSender& sender = *GCodeSender;
  lblXpos->SetText(FormatPosition(cnc.WorkPos.X));
  lblZPos->SetText(FormatPosition(cnc.WorkPos.Z));
  lblMPosX->SetText(QStringLiteral("MPos X: ") + FormatPosition(cnc.MachinePos.X));
  lblMPosZ->SetText(QStringLiteral("MPos Z: ") + FormatPosition(cnc.MachinePos.Z));
  lblWCOX->SetText(FormatPosition(cnc.WorkOffset.X));
  lblWCOZ->SetText(FormatPosition(cnc.WorkOffset.Z));
  lblSpindleSpeed->SetText(FormatSpindleSpeed(cnc.SpindleSpeed));

  lblXLimit->setVisible(cnc.PinX);
  lblZLimit->setVisible(cnc.PinZ);
  lblYLimit->setVisible(false);
  lblDoor->setVisible(cnc.PinDoor);
  lblProbe->setVisible(cnc.PinProbe);
  KeepToolRightOfIndicators();

  const TCNCTool* tool = sender.CurrentTool.get();
  lblCurrentTool->SetText(tool ? FormatToolLabel(tool->ID, tool->Name) : FormatToolLabel({}, {}));
  lblGSenderStatus->SetText(SenderStatusName(sender.Status));

  btnFlood->SetPressed(cnc.Flood);
  btnMist->SetPressed(cnc.Mist);
  if (cnc.SpindleDirection == 1) {
    btnSpindle->SetPressed(true);
    btnSpindle->SetImageIndex(PictureSpindleLeft);
  } else if (cnc.SpindleDirection == 2) {
    btnSpindle->SetPressed(true);
    btnSpindle->SetImageIndex(PictureSpindleRight);
  }
  if (cnc.SpindleSpeed == 0) btnSpindle->SetPressed(false);

  lblWorkingTime->SetText(FormatWorkingTime(sender.ElapsedTime()));
  ShowProgress();
  lblError->SetText(sender.LastMessage());
  // Whether the override panel is open or not.
  if (frmOverride) frmOverride->ShowOverrides(cnc.Overrides);
  ShowLinkState();
}

void TfrmMain::KeepToolRightOfIndicators() {
  // The tool's name may use the row up to the last indicator shown; a name
  // longer than that is shortened, never drawn over an indicator.
  int left = lblX->x();
  for (const TReadoutLabel* indicator : {lblXLimit, lblYLimit, lblZLimit, lblDoor, lblProbe})
    if (!indicator->isHidden())
      left = std::max(left, indicator->geometry().right() + 1 + IndicatorGap);
  lblCurrentTool->SetElided(Qt::ElideRight, lblCurrentTool->geometry().right() + 1 - left);
}

void TfrmMain::ShowProgress() {
  const TGCodeSender& sender = *GCodeSender;
  if (sender.LoadingProgram()) {
    lblGCodeInfo->SetText(
        FormatLoadProgress(QFileInfo(sender.LoadingFileName()).fileName(), sender.LoadProgress()));
  } else {
    QString progress =
        FormatProgress(sender.CurrentLine, int(sender.Lines.size()), sender.Progress());
    if (sender.Timing.RunTimed())
      progress += FormatExecuted(sender.LinesExecuted(), sender.MachineFinishing());
    lblGCodeInfo->SetText(progress);
  }
  const double left = sender.SecondsLeft();
  lblTimeEstimate->SetText(
      FormatTimeEstimate(sender.Timing.Ready() ? sender.Timing.Estimate().Total : -1, left,
                         left >= 0 ? sender.Now().addMSecs(qint64(left * 1000)) : QDateTime()));
  lblCurrentGRBLGCode->SetText(FormatPendingCommand(CNC->PendingCommands));
  // The oldest command gives way to the time, shortened when both do not fit.
  const int room =
      (lblTimeEstimate->text().isEmpty() ? lblWorkingTime->x() : lblTimeEstimate->x()) - LabelGap -
      lblCurrentGRBLGCode->x();
  lblCurrentGRBLGCode->SetElided(Qt::ElideRight, room);
}

void TfrmMain::ShowControllerState() {
  // Reports read after the port failed tell of a controller that is gone.
  if (CNC->ConnectionLost) {
    ShowNoController();
    return;
  }
  const int index = CNC->StateIndex();
  lblStatusSmall->SetText(FormatControllerState(CNC->State, index));
  FitVersionBar();
  if (index >= 0) {
    // A copy of the list's picture, so it keeps the list's size and alpha.
    StatusPicture = ::StatusPicture(index).copy();
    StatusNote = index == StatusPictureDoor ? DoorStateNote(CNC->State) : QString();
    NoControllerShown = false;
  } else if (NoControllerShown) {
    // The controller answers, in a state without a picture.
    StatusPicture = QImage();
    StatusNote.clear();
    NoControllerShown = false;
  }
  spnDRO->update();
  pbStatus->update();
}

void TfrmMain::pbStatusPaint(QPainter& painter) {
  if (StatusPicture.isNull()) return;
  painter.setOpacity((StatusBlend & 0xFF) / 255.0);
  painter.drawImage(0, 0, StatusPicture);
  if (!StatusNote.isEmpty()) DrawStatusNote(painter, StatusPictureDoor, StatusNote);
}

void TfrmMain::ShowNoController() {
  if (CNC && CNC->ConnectionLost) lblStatusSmall->SetText(QStringLiteral("Offline"));
  StatusPicture = NoControllerPicture();
  StatusNote.clear();
  NoControllerShown = true;
  pbStatus->update();
}

void TfrmMain::SetVersionBar(const QString& before, const QString& after) {
  VersionBarBefore = before;
  VersionBarAfter = after;
  FitVersionBar();
}

void TfrmMain::FitVersionBar() {
  if (VersionBarBefore.isEmpty() && VersionBarAfter.isEmpty()) return;
  const int room = lblStatusSmall->x() - VersionBarGap - lblGRBLVersion->x();
  lblGRBLVersion->SetText(FitPortName(VersionBarBefore, Port->Name(), VersionBarAfter,
                                      lblGRBLVersion->fontMetrics(), room));
}

void TfrmMain::MessagesChanged() {
  lblError->SetText(GCodeSender->LastMessage());
}

void TfrmMain::WaitingForController() {
  if (CNC->Ready || CNC->ConnectionLost) return;
  ShowNoController();
  ShowLinkState();
}

void TfrmMain::ShowConnectionLost(const QString&) {
  // The last values stay on the screen; the picture and the version bar say
  // the link is gone and is being opened again, and the sender's message
  // below the progress says why. The picture stays until the controller
  // reports again.
  ShowNoController();
  CloseSendingNotices();
  ControllerReturned = false;
  ShowLinkState();
}

void TfrmMain::ShowLinkState() {
  const TCNC& cnc = *CNC;
  bool warning = true;
  if (cnc.ConnectionLost) {
    SetVersionBar(QStringLiteral("CONNECTION LOST on "), QStringLiteral(", retrying ..."));
  } else if (!cnc.Ready) {
    warning = false;
    SetVersionBar(QStringLiteral("Waiting for the controller on "), QStringLiteral(" ..."));
  } else if (GCodeSender->WaitsForReset()) {
    // After a limit alarm the controller answers nothing until it is reset.
    // The alarm's description would push the point off the bar: the reset
    // notice and the message list carry it.
    const QString alarm = GCodeSender->ResetReason().section(QStringLiteral(" ("), 0, 0);
    SetVersionBar(QStringLiteral("%1, WAITING FOR A RESET on ").arg(alarm));
  } else if (GCodeSender->ControllerSilent()) {
    SetVersionBar(QStringLiteral("CONTROLLER NOT ANSWERING on "));
  } else {
    warning = false;
    if (!cnc.Version.isEmpty()) ControllerReturned = false;
    SetVersionBar(ControllerReturned ? QStringLiteral("CONTROLLER BACK on ")
                                     : FormatVersionBar(cnc.MachineName, cnc.Version, QString()));
  }
  if (warning)
    MakeTextRed(lblGRBLVersion);
  else
    MakeTextPlain(lblGRBLVersion);
}

void TfrmMain::ShowLinkProblem(const QString& problem) {
  GCodeSender->Messages.Add(QStringLiteral("LINK: ") + problem);
}
