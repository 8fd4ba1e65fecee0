// The main screen read at a glance: contrast of every read-out text against
// the state picture behind it, in every state and skin.
// VELMORA_SHOTS=<folder> keeps a picture of each screen measured.
#include <QDir>
#include <QLabel>
#include <QTest>

#include "cnc.h"
#include "gcodesender.h"
#include "panelfixture.h"
#include "readoutlabel.h"
#include "screencontrast.h"

namespace {

const QString LongPort = QStringLiteral("/dev/serial/by-id/usb-1a86_USB2.0-Serial-if00-port0");

// States in the order of the picture list, with the door's sub-states.
const QStringList States{"Idle",   "Run",    "Jog",    "Alarm",  "Hold:0",
                         "Hold:1", "Door:0", "Door:1", "Door:2", "Door:3"};

QString ShotFolder() {
  return qEnvironmentVariable("VELMORA_SHOTS");
}

void KeepShot(QWidget* window, const QString& name) {
  if (ShotFolder().isEmpty()) return;
  QDir().mkpath(ShotFolder());
  window->grab().save(QDir(ShotFolder()).filePath(name + QStringLiteral(".png")));
}

QByteArray IniWithSkin(const QString& skin) {
  return QStringLiteral("[Main]\r\nTheme=%1\r\n").arg(skin).toUtf8();
}

// A greeted panel on a long port name, with a long tool name in force.
void MakeBusyPanel(TPanelFixture& panel) {
  panel.Port->PortName = LongPort;
  panel.Main->show();
  panel.Main->GCodeSender->StatusTimer.stop();
  panel.Greet();
  panel.Receive({"[VER:1.1h.20190825:Lathe]"});
  TGCodeSender& sender = *panel.Main->GCodeSender;
  auto tool = std::make_shared<TCNCTool>(*sender.ToolByNumber(1));
  tool->Name = QStringLiteral("Outside roughing DCMT 11T304 55 deg, left hand, long holder");
  sender.CurrentTool = tool;
}

void ShowState(TPanelFixture& panel, const QString& state) {
  if (state.startsWith(QStringLiteral("Hold"))) AnswerNextDialog(QDialog::Accepted);
  panel.Receive({QStringLiteral("<%1|MPos:-1234.567,0,-987.654|FS:1500,24000|Pn:XZDP|"
                                "WCO:-10.000,0.000,-250.125>")
                     .arg(state)});
  panel.Receive(
      {QStringLiteral("<%1|MPos:-1234.567,0,-987.654|FS:1500,24000|Pn:XZDP>").arg(state)});
}

}  // namespace

class TestLegibility : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void readoutContrast_data();
  void readoutContrast();
};

void TestLegibility::initTestCase() {
  RegisterPanelFonts();
}

void TestLegibility::readoutContrast_data() {
  QTest::addColumn<QString>("skin");
  for (const QString& skin : TSkinLayer::BuiltInSkins()) QTest::newRow(qPrintable(skin)) << skin;
}

// Every text of the read-out reaches 4.5 : 1 against every pixel behind its
// glyphs, in every state, at the default blend; so do the red texts below.
void TestLegibility::readoutContrast() {
  QFETCH(QString, skin);
  TPanelFixture panel(IniWithSkin(skin), false);
  MakeBusyPanel(panel);
  QStringList failures, table;
  for (const QString& state : States) {
    ShowState(panel, state);
    QStringList row;
    for (QWidget* part : {static_cast<QWidget*>(panel.Main->spnDRO),
                          static_cast<QWidget*>(panel.Main->spnGCodeInfo),
                          static_cast<QWidget*>(panel.Main->spnGRBLVersion)})
      for (const TDrawnLabel& label : MeasureLabels(panel.Main, part)) {
        if (qEnvironmentVariableIsSet("GLYPHS")) qInfo() << label.name << label.glyphs;
        row << QStringLiteral("%1 %2/%3")
                   .arg(label.name)
                   .arg(label.worstContrast, 0, 'f', 1)
                   .arg(label.medianContrast, 0, 'f', 1);
        if (label.worstContrast < 4.5)
          failures << QStringLiteral("%1 %2: %3 (text %4)")
                          .arg(state, label.name)
                          .arg(label.worstContrast, 0, 'f', 2)
                          .arg(label.text.name());
      }
    table << state + QStringLiteral(": ") + row.join(QStringLiteral(", "));
    KeepShot(panel.Main, QStringLiteral("%1-%2").arg(skin.section(u' ', 0, 0), state).remove(u':'));
  }
  qInfo().noquote() << skin << "\n" << table.join(u'\n');
  QVERIFY2(failures.isEmpty(), qPrintable(failures.join(u'\n')));
}

QTEST_MAIN(TestLegibility)
#include "tst_legibility.moc"
