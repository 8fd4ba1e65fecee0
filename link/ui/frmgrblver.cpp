/*
 * Builds the controller information dialog and fills its text from the sender's link each time the
 * dialog is shown. The constructor lays out the caption, a read-only text box and two buttons.
 * showEvent sets the close button's icon late and calls RefreshInfo, which reads the link's
 * machine name, version, port and options line. The change-name button sends the new name and a
 * build-info request and then refreshes, so the text keeps the old name until the controller has
 * answered and the dialog is opened again.
 */
#include "frmgrblver.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include "cnc.h"
#include "comport.h"
#include "frminputstring.h"
#include "gcodesender.h"
#include "mlt.h"
#include "panelwidgets.h"
#include "picturebutton.h"
#include "screenparts.h"
#include "tahomafont.h"
#include "textutil.h"

TfrmGRBLVer::TfrmGRBLVer(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmGRBLVer"));
  setWindowTitle(QStringLiteral("GRBL VER"));
  setFixedSize(ClientWidth, ClientHeight);

  lblCaption = MakeCaptionLabel(this, QStringLiteral("GRBL Information"), QRect(8, 4, 405, 57));

  memInfo = new QPlainTextEdit(this);
  memInfo->setObjectName(QStringLiteral("memInfo"));
  memInfo->setGeometry(8, 64, 405, 313);
  memInfo->setFont(TahomaFont(21, false));
  memInfo->setReadOnly(true);
  memInfo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memInfo->setFocusPolicy(Qt::NoFocus);

  btnChangeName =
      MakePictureButton(this, QStringLiteral("btnChangeName"), QStringLiteral("ilButtons64"),
                        QStringLiteral("64_edit"), QRect(8, 385, 81, 81));
  connect(btnChangeName, &QAbstractButton::clicked, this, [this] { btnChangeNameClick(); });

  btnClose = new QPushButton(QStringLiteral("WELL YOU GIT IT!"), this);
  btnClose->setObjectName(QStringLiteral("btnClose"));
  btnClose->setGeometry(97, 385, 316, 81);
  btnClose->setFont(TahomaFont(24, true));
  btnClose->setIconSize(QSize(64, 64));
  btnClose->setFocusPolicy(Qt::NoFocus);
  btnClose->setAutoDefault(false);
  connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
}

void TfrmGRBLVer::showEvent(QShowEvent* event) {
  // The picture lists are made after this screen at start-up.
  if (btnClose->icon().isNull()) btnClose->setIcon(SmallPictureIcon(QStringLiteral("64_ok")));
  RefreshInfo();
  QDialog::showEvent(event);
}

void TfrmGRBLVer::RefreshInfo() {
  memInfo->clear();
  // Without a sender or link the box stays empty, because it was cleared just above.
  if (!GCodeSender || !GCodeSender->CNC) return;
  const TCNC& cnc = *GCodeSender->CNC;
  QStringList lines;
  lines << cnc.MachineName;
  lines
      << QStringLiteral("GRBL %1 on %2").arg(cnc.Version, cnc.Port ? cnc.Port->Name() : QString());
  lines << cnc.Options;
  // OPT:letters,planner blocks,receive-buffer bytes
  const QString fields = ExtractField(u':', cnc.Options, 2);
  const QString letters = ExtractField(u',', fields, 1);
  TMLT* catalog = GCodeSender->OptionCatalog.get();
  // The catalog's Column is shared state: it is set here so that every Lookup below reads column
  // 1. Without a catalog, each letter is shown as "<?V?>".
  if (catalog) catalog->Column = 1;
  // One line per option letter, in the order the controller gave them; an empty letters field adds
  // no lines.
  for (const QChar letter : letters) {
    const QString code(letter);
    lines << QStringLiteral("- %1").arg(catalog ? catalog->Lookup(code)
                                                : QStringLiteral("<?%1?>").arg(code));
  }
  lines << QStringLiteral("- Total usable planner blocks: %1").arg(ExtractField(u',', fields, 2));
  lines << QStringLiteral("- Serial RX buffer bytes: %1").arg(ExtractField(u',', fields, 3));
  memInfo->setPlainText(lines.join(u'\n'));
}

void TfrmGRBLVer::btnChangeNameClick() {
  if (GCodeSender && GCodeSender->CNC && frmInputString) {
    QString name = GCodeSender->CNC->MachineName;
    // Only a dialog closed with a confirmed answer sends anything; the name shown in it starts as
    // the link's present name.
    if (frmInputString->Execute(QString(), name)) {
      GCodeSender->SendUserCommand(QStringLiteral("$I=%1").arg(name));
      GCodeSender->RequestBuildInfo();
    }
  }
  // Runs even when nothing was sent. Until the build-info answer arrives, MachineName still holds
  // the old name.
  RefreshInfo();
}
