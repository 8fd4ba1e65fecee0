// The main screen read at a glance: contrast of every read-out text against
// the state picture behind it in every state and skin, state marks clear of
// the digits, long tool and port names shortened, door notes, the picture
// without a controller, the skin's background, the tool prompt and the error
// boxes. VELMORA_SHOTS=<folder> keeps a picture of each screen looked at.
#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QMap>
#include <QMessageBox>
#include <QPainter>
#include <QTest>

#include "answermodal.h"
#include "cnc.h"
#include "colourcontrast.h"
#include "frmtoolchange.h"
#include "gcodesender.h"
#include "paintbox.h"
#include "panelfixture.h"
#include "panelstyle.h"
#include "readoutformat.h"
#include "readoutlabel.h"
#include "screencontrast.h"
#include "statepictures.h"

namespace {

const QString LongPort = QStringLiteral("/dev/serial/by-id/usb-1a86_USB2.0-Serial-if00-port0");
const QString LongToolName =
    QStringLiteral("Outside roughing DCMT 11T304 55 deg, left hand, long holder");

// One of each picture: the seven states and, after a lost connection, the
// picture without a controller.
const QStringList States{"Idle", "Run", "Jog", "Alarm", "Hold:0", "Hold:1", "Door:1", "lost"};

QString ShotFolder() {
  return qEnvironmentVariable("VELMORA_SHOTS");
}

void KeepShot(const QImage& shot, const QString& name) {
  if (ShotFolder().isEmpty()) return;
  QDir().mkpath(ShotFolder());
  shot.save(QDir(ShotFolder()).filePath(QString(name).remove(u':') + QStringLiteral(".png")));
}

// The read-outs of several states side by side, two to a row.
QImage ReadoutSheet(const QList<QImage>& readouts) {
  const QSize one = readouts.first().size();
  QImage sheet(one.width() * 2, one.height() * int((readouts.size() + 1) / 2),
               QImage::Format_RGB32);
  sheet.fill(Qt::black);
  QPainter painter(&sheet);
  for (int i = 0; i < readouts.size(); ++i)
    painter.drawImage((i % 2) * one.width(), (i / 2) * one.height(), readouts[i]);
  return sheet;
}

QByteArray IniWithSkin(const QString& skin) {
  return QStringLiteral("[Main]\r\nTheme=%1\r\n").arg(skin).toUtf8();
}

// Shows the main screen on a port of that name, its status poll stopped.
void ShowOn(TPanelFixture& panel, const QString& port) {
  panel.Port->PortName = port;
  panel.Main->show();
  panel.Main->GCodeSender->StatusTimer.stop();
}

// A greeted panel on a long port name, with a long tool name in force.
void MakeBusyPanel(TPanelFixture& panel) {
  ShowOn(panel, LongPort);
  panel.Greet();
  panel.Receive({"[VER:1.1h.20190825:Lathe]"});
  TGCodeSender& sender = *panel.Main->GCodeSender;
  auto tool = std::make_shared<TCNCTool>(*sender.ToolByNumber(1));
  tool->Name = LongToolName;
  sender.CurrentTool = tool;
}

// A report of state with large values and every input active, twice: the
// second one takes the work offset of the first in.
void ShowState(TPanelFixture& panel, const QString& state) {
  if (state == QLatin1String("lost")) {
    panel.Port->Lose(QStringLiteral("device removed"));
    return;
  }
  if (state.startsWith(QStringLiteral("Hold"))) AnswerNextDialog(QDialog::Accepted);
  const QString report =
      QStringLiteral("<%1|MPos:-1234.567,0,-987.654|FS:1500,24000|Pn:XZDP%2>").arg(state);
  panel.Receive({report.arg(QStringLiteral("|WCO:-10.000,0.000,-250.125")), report.arg(QString())});
}

QList<QWidget*> TextPanels(TfrmMain* main) {
  return {main->spnDRO, main->spnGCodeInfo, main->spnGRBLVersion};
}

}  // namespace

class TestLegibility : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void readoutContrast();
  void stateMarksStandClearOfTheDigits();
  void toolLabelStaysRightOfTheIndicators_data();
  void toolLabelStaysRightOfTheIndicators();
  void versionBarShortensLongPorts_data();
  void versionBarShortensLongPorts();
  void doorNotes_data();
  void doorNotes();
  void noControllerPicture();
  void backgroundAndRedFollowTheSkin();
  void toolPromptFitsLongNames_data();
  void toolPromptFitsLongNames();
  void startUpErrorBoxForTouch();
  void cleanupTestCase();

 private:
  // A greeted panel shared by the rows of one test function that only need
  // one to receive reports; making the windows is the slow part.
  TPanelFixture& Greeted();
  std::unique_ptr<TPanelFixture> greeted;
  QByteArray greetedFor;
};

TPanelFixture& TestLegibility::Greeted() {
  // A new one for each function: panels made in between replace the picture
  // lists this one looks its pictures up in.
  if (!greeted || greetedFor != QTest::currentTestFunction()) {
    greeted.reset();
    greeted = std::make_unique<TPanelFixture>();
    greeted->Greet();
    greetedFor = QTest::currentTestFunction();
  }
  return *greeted;
}

void TestLegibility::cleanupTestCase() {
  greeted.reset();
}

void TestLegibility::initTestCase() {
  RegisterPanelFonts();
}

// Every text of the main screen's left side reaches 4.5 : 1 against every
// pixel behind its glyphs, over every state picture at the default blend, in
// every built-in skin, the red ones included. The texts below the read-out
// stand on the plain background; they are measured once and after the lost
// connection has turned the version bar red.
void TestLegibility::readoutContrast() {
  TPanelFixture panel({}, false);
  MakeBusyPanel(panel);
  TSkinLayer& skin = TSkinLayer::Instance();
  QStringList failures;
  QMap<QString, QStringList> table;
  QMap<QString, QList<QImage>> readouts;
  for (const QString& state : States) {
    ShowState(panel, state);
    const bool below = state == States.first() || state == States.last();
    for (const QString& skinName : TSkinLayer::BuiltInSkins()) {
      skin.SetSkinName(skinName);
      double readout = 21, red = 21;
      for (QWidget* part : TextPanels(panel.Main)) {
        if (part != panel.Main->spnDRO && !below) continue;
        for (const TDrawnLabel& label : MeasureLabels(panel.Main, part)) {
          const bool isRed = label.text.red() > 2 * label.text.green();
          (isRed ? red : readout) = qMin(isRed ? red : readout, label.worstContrast);
          if (label.worstContrast < 4.5)
            failures << QStringLiteral("%1, %2, %3: %4 (text %5)")
                            .arg(skinName, state, label.name)
                            .arg(label.worstContrast, 0, 'f', 2)
                            .arg(label.text.name());
        }
      }
      table[skinName] << QStringLiteral("%1: texts %2, red %3")
                             .arg(state)
                             .arg(readout, 0, 'f', 1)
                             .arg(red, 0, 'f', 1);
      const QString shotName = skinName.section(u' ', 0, 0);
      KeepShot(panel.Main->grab().toImage(), shotName + u'-' + state);
      if (!ShotFolder().isEmpty())
        readouts[shotName] << panel.Main->grab(panel.Main->spnDRO->geometry()).toImage();
    }
  }
  skin.SetSkinName(TSkinLayer::DefaultSkin());
  for (auto it = readouts.begin(); it != readouts.end(); ++it)
    KeepShot(ReadoutSheet(it.value()), it.key() + QStringLiteral("-readouts"));
  for (auto it = table.begin(); it != table.end(); ++it)
    qInfo().noquote() << it.key() << "lowest contrast:" << it.value().join(QStringLiteral("; "));
  QVERIFY2(failures.isEmpty(), qPrintable(failures.join(u'\n')));
}

// With the largest values the read-out shows, no glyph reaches into the band
// that carries the state's word, symbol and note.
void TestLegibility::stateMarksStandClearOfTheDigits() {
  TPanelFixture& panel = Greeted();
  panel.Receive({"<Alarm|MPos:-88888.888,0,-88888.888|FS:1500,88888|Pn:XZDP>"});
  QVERIFY(panel.Main->lblXpos->text().startsWith(QStringLiteral("-88888.")));
  const QRect band =
      StateMarkBand().toAlignedRect().translated(panel.Main->pbStatus->mapTo(panel.Main, QPoint()));
  for (const TDrawnLabel& label : MeasureLabels(panel.Main, panel.Main->spnDRO))
    QVERIFY2(!label.glyphs.intersects(band), qPrintable(QStringLiteral("%1 from y %2 to %3")
                                                            .arg(label.name)
                                                            .arg(label.glyphs.top())
                                                            .arg(label.glyphs.bottom())));
}

void TestLegibility::toolLabelStaysRightOfTheIndicators_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("pins");
  QTest::addColumn<QString>("lastIndicator");
  QTest::addColumn<bool>("shortened");
  QTest::newRow("short name") << "Parting"
                              << "XZDP"
                              << "lblProbe" << false;
  QTest::newRow("shipped tool name") << "Facing tool CNMG 80 deg"
                                     << "XZDP"
                                     << "lblProbe" << true;
  QTest::newRow("long name") << LongToolName << "XZDP"
                             << "lblProbe" << true;
  QTest::newRow("one long word") << QString(80, u'W') << "XZDP"
                                 << "lblProbe" << true;
  QTest::newRow("door, no probe") << LongToolName << "D"
                                  << "lblDoor" << true;
  QTest::newRow("no input active") << "Facing tool CNMG 80 deg"
                                   << ""
                                   << "lblX" << false;
}

void TestLegibility::toolLabelStaysRightOfTheIndicators() {
  QFETCH(QString, name);
  QFETCH(QString, pins);
  QFETCH(QString, lastIndicator);
  QFETCH(bool, shortened);
  TPanelFixture& panel = Greeted();
  TGCodeSender& sender = *panel.Main->GCodeSender;
  auto tool = std::make_shared<TCNCTool>(*sender.ToolByNumber(1));
  tool->Name = name;
  sender.CurrentTool = tool;
  panel.Receive({QStringLiteral("<Idle|MPos:0,0,0|FS:0,0%1>")
                     .arg(pins.isEmpty() ? QString() : QStringLiteral("|Pn:") + pins)});
  TReadoutLabel* label = panel.Main->lblCurrentTool;
  const QString full = QStringLiteral("T1: ") + name;
  QCOMPARE(label->text(), full);  // the whole name stays with the label
  QCOMPARE(label->geometry().right() + 1, 672);
  const QWidget* indicator = panel.Main->findChild<QWidget*>(lastIndicator);
  QVERIFY2(label->x() > indicator->geometry().right(), qPrintable(QString::number(label->x())));
  const QString shown = label->ShownText();
  QCOMPARE(shown != full, shortened);
  if (shortened) {
    QVERIFY2(shown.endsWith(QChar(0x2026)), qPrintable(shown));
    QVERIFY(full.startsWith(shown.chopped(1)));
  }
  QVERIFY(label->fontMetrics().horizontalAdvance(shown) <= label->contentsRect().width());
}

void TestLegibility::versionBarShortensLongPorts_data() {
  QTest::addColumn<QString>("port");
  QTest::addColumn<QString>("stage");  // waiting, greeted, alarm, lost
  QTest::addColumn<QString>("before");
  QTest::addColumn<QString>("after");
  const QString greeted = QStringLiteral("Lathe GRBL VER: 1.1h.20190825 on ");
  for (const QString& port : {QStringLiteral("/dev/ttyUSB0"), LongPort}) {
    const char* kind = port == LongPort ? "long" : "short";
    QTest::addRow("%s, waiting", kind) << port << "waiting"
                                       << "Waiting for the controller on "
                                       << " ...";
    QTest::addRow("%s, greeted", kind) << port << "greeted" << greeted << "";
    QTest::addRow("%s, waiting for a reset", kind) << port << "alarm"
                                                   << "ALARM:1, WAITING FOR A RESET on "
                                                   << "";
    QTest::addRow("%s, lost", kind) << port << "lost"
                                    << "CONNECTION LOST on "
                                    << ", retrying ...";
  }
}

// The port is shortened in its middle so that the state text beside it
// stays free; its start and its end stay readable.
void TestLegibility::versionBarShortensLongPorts() {
  QFETCH(QString, port);
  QFETCH(QString, stage);
  QFETCH(QString, before);
  QFETCH(QString, after);
  TPanelFixture panel({}, false);
  ShowOn(panel, port);
  if (stage != QLatin1String("waiting")) {
    panel.Greet();
    panel.Receive({"[VER:1.1h.20190825:Lathe]", "<Door:1|MPos:0,0,0|FS:0,0>"});
  }
  if (stage == QLatin1String("alarm")) {
    AnswerNextDialog(QDialog::Rejected);  // the reset notice
    panel.Receive({"ALARM:1", "[MSG:Reset to continue]"});
  }
  if (stage == QLatin1String("lost")) panel.Port->Lose(QStringLiteral("device removed"));
  TReadoutLabel* version = panel.Main->lblGRBLVersion;
  const QString text = version->text();
  KeepShot(panel.Main->grab().toImage(),
           QStringLiteral("version-bar-%1-%2").arg(stage, port == LongPort ? "long" : "short"));
  QVERIFY2(version->geometry().right() < panel.Main->lblStatusSmall->x(), qPrintable(text));
  QVERIFY2(text.startsWith(before) && text.endsWith(after), qPrintable(text));
  if (port != LongPort) {
    QCOMPARE(text, before + port + after);
    return;
  }
  const QString shownPort = text.mid(before.size(), text.size() - before.size() - after.size());
  QVERIFY2(shownPort.contains(QChar(0x2026)), qPrintable(text));
  QVERIFY2(port.startsWith(shownPort.section(QChar(0x2026), 0, 0)), qPrintable(shownPort));
  QVERIFY2(port.endsWith(shownPort.section(QChar(0x2026), 1)), qPrintable(shownPort));
  QVERIFY2(shownPort.size() >= 12, qPrintable(shownPort));
}

void TestLegibility::doorNotes_data() {
  QTest::addColumn<QString>("state");
  QTest::addColumn<QString>("note");
  QTest::newRow("closed, may resume") << "Door:0"
                                      << "closed, ready to resume";
  QTest::newRow("still open") << "Door:1"
                              << "open, close it to resume";
  QTest::newRow("just opened") << "Door:2"
                               << "opened, stopping";
  QTest::newRow("closed, resuming") << "Door:3"
                                    << "closed, resuming";
}

// One door picture, with the note each door state calls for.
void TestLegibility::doorNotes() {
  QFETCH(QString, state);
  QFETCH(QString, note);
  TfrmMain* main = Greeted().Main;
  Greeted().Receive({QStringLiteral("<%1|MPos:0,0,0|FS:0,0|Pn:D>").arg(state)});
  QCOMPARE(main->StatusNote, note);
  QVERIFY(main->StatusPicture == StatusPicture(StatusPictureDoor));
  const QImage drawn = main->pbStatus->grab().toImage();
  KeepShot(drawn, QStringLiteral("door-") + state);
  // The note is drawn, in the band only.
  main->StatusNote.clear();
  const QImage without = main->pbStatus->grab().toImage();
  QVERIFY(drawn != without);
  const QRect band = StateMarkBand().toAlignedRect();
  QCOMPARE(drawn.copy(0, 0, drawn.width(), band.top()),
           without.copy(0, 0, drawn.width(), band.top()));

  // Another state takes the note away.
  Greeted().Receive({"<Idle|MPos:0,0,0|FS:0,0>"});
  QVERIFY(main->StatusNote.isEmpty());
}

// Before the first greeting and after a lost connection the picture says
// that no controller answers, rather than showing a machine state.
void TestLegibility::noControllerPicture() {
  TPanelFixture panel;
  QVERIFY(!NoControllerPicture().isNull());
  QVERIFY(panel.Main->StatusPicture == NoControllerPicture());
  panel.Greet();
  QVERIFY(panel.Main->StatusPicture == NoControllerPicture());
  panel.Receive({"<Idle|MPos:0,0,0|FS:0,0>"});
  QVERIFY(panel.Main->StatusPicture == StatusPicture(0));
  panel.Port->Lose(QStringLiteral("device removed"));
  QVERIFY(panel.Main->StatusPicture == NoControllerPicture());
  KeepShot(panel.Main->grab().toImage(), QStringLiteral("no-controller"));

  // A controller that answers in a state without a picture leaves none.
  TPanelFixture homing;
  homing.Greet();
  homing.Receive({"<Home|MPos:0,0,0|FS:0,0>"});
  QVERIFY(homing.Main->StatusPicture.isNull());
}

// The main screen's background is the skin's window colour; the red texts
// follow the skin so that they keep reading on it.
void TestLegibility::backgroundAndRedFollowTheSkin() {
  TPanelFixture panel(IniWithSkin(QStringLiteral("Snow Leopard (internal)")));
  TSkinLayer& skin = TSkinLayer::Instance();
  auto background = [&] { return panel.Main->palette().color(QPalette::Window); };
  auto indicator = [&] {
    panel.Main->lblDoor->ensurePolished();
    return panel.Main->lblDoor->palette().color(QPalette::WindowText);
  };
  QCOMPARE(background(), skin.Colors().window);
  QVERIFY(ContrastRatio(indicator(), background()) >= 4.5);

  skin.SetSkinName(QStringLiteral("Beijing Ext (internal)"));
  QCOMPARE(background(), skin.Colors().window);
  QCOMPARE(background(), QColor(45, 48, 53));
  QVERIFY(ContrastRatio(indicator(), background()) >= 4.5);

  skin.Active = false;
  skin.SetSkinName(QStringLiteral("Clean card (internal)"));
  QCOMPARE(background(), PlainBackground);
  QVERIFY(ContrastRatio(indicator(), background()) >= 4.5);
  skin.Active = true;
  skin.SetSkinName(TSkinLayer::DefaultSkin());
}

void TestLegibility::toolPromptFitsLongNames_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<bool>("smaller");
  QTest::newRow("shipped name") << "Outside roughing DCMT 55 deg" << false;
  QTest::newRow("long name") << LongToolName + QStringLiteral(", coolant through the holder")
                             << true;
  QTest::newRow("one long word") << QStringLiteral("DCMT11T304-PF4315-LEFTHAND-HOLDER") << true;
}

// The request wraps and is drawn smaller until it fits its label: nothing
// of the first line or of the name is cut.
void TestLegibility::toolPromptFitsLongNames() {
  QFETCH(QString, name);
  QFETCH(bool, smaller);
  TfrmMain* main = Greeted().Main;
  TfrmToolChange* prompt = main->frmToolChange;
  TCNCTool tool = *main->GCodeSender->ToolByNumber(2);
  tool.Name = name;
  prompt->SetRequest(QStringLiteral("M6T2"), &tool);
  prompt->ArrangeLayout();
  TReadoutLabel* caption = prompt->lblCaption;
  QCOMPARE(caption->font().pixelSize() < 43, smaller);
  const QRect room = caption->contentsRect();
  const QRect needed = caption->fontMetrics().boundingRect(
      room, int(caption->alignment()) | Qt::TextWordWrap, caption->text());
  QVERIFY2(room.contains(needed), qPrintable(QStringLiteral("%1x%2 in %3x%4")
                                                 .arg(needed.width())
                                                 .arg(needed.height())
                                                 .arg(room.width())
                                                 .arg(room.height())));
  QVERIFY(prompt->imgTool->y() > caption->geometry().bottom());
  KeepShot(prompt->grab().toImage(), QStringLiteral("prompt-") + QTest::currentDataTag());
}

// "No COM port found" in the panel's large text, its button big enough for a
// gloved finger.
void TestLegibility::startUpErrorBoxForTouch() {
  int textPixels = 0;
  QSize smallestButton(10000, 10000);
  AnswerNextModal([&](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    QVERIFY(box);
    auto* text = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    QVERIFY(text);
    QCOMPARE(text->text(), QStringLiteral("No COM port found. Check .INI file!"));
    textPixels = text->font().pixelSize();
    for (QAbstractButton* button : box->buttons())
      smallestButton = smallestButton.boundedTo(button->size());
    KeepShot(box->grab().toImage(), QStringLiteral("no-port-box"));
    box->done(QMessageBox::Abort);
  });
  TPanelFixture panel({}, false, false);
  QVERIFY(panel.Main->Terminated);
  QCOMPARE(textPixels, 43);
  QVERIFY2(
      smallestButton.width() >= 120 && smallestButton.height() >= 80,
      qPrintable(QStringLiteral("%1x%2").arg(smallestButton.width()).arg(smallestButton.height())));
}

QTEST_MAIN(TestLegibility)
#include "tst_legibility.moc"
