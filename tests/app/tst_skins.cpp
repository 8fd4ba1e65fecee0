// Every window of the panel follows the skin in force: its background is the
// skin's, and every text on it stands out from what is behind it.
// VELMORA_SHOTS=<folder> keeps a picture of every window in every built-in
// skin.
#include <QDialog>
#include <QDir>
#include <QMap>
#include <QPainter>
#include <QTest>

#include "cnc.h"
#include "gcodesender.h"
#include "panelfixture.h"
#include "screencontrast.h"
#include "skinlayer.h"

class TestSkins : public QObject {
  Q_OBJECT

 private slots:
  void everyWindowFollowsTheSkin_data();
  void everyWindowFollowsTheSkin();
  void picturesOfEverySkin();
};

namespace {

// The main screen and every window it made, in the order they were made.
QList<QWidget*> PanelWindows(TfrmMain* main) {
  QList<QWidget*> windows{main};
  for (QWidget* child : main->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (child->isWindow()) windows << child;
  return windows;
}

// A panel with something in every list: a program loaded, the controller
// greeted, its settings and version known.
void FillPanel(TPanelFixture& panel) {
  panel.Main->GCodeSender->LoadProgram(QStringLiteral("example.gcode"));
  panel.Greet();
  panel.Receive({QStringLiteral("$0=10"), QStringLiteral("$1=25"), QStringLiteral("$2=0"),
                 QStringLiteral("$30=1000.000"), QStringLiteral("$31=0.000"),
                 QStringLiteral("[VER:1.1h.20190825:Lathe]"), QStringLiteral("[OPT:V,15,128]"),
                 QStringLiteral("<Idle|MPos:1.000,0.000,-2.500|FS:0,0|Ov:100,100,100>")});
}

// Shows a window beside the others (not modal), so it looks as it does when
// opened, and hands it to measure.
template <typename TMeasure>
void WhileShown(QWidget* window, TMeasure measure) {
  const bool wasVisible = window->isVisible();
  if (!wasVisible) window->show();
  QCoreApplication::processEvents();
  measure();
  if (!wasVisible) window->hide();
}

void KeepShot(QWidget* window, const QString& skin) {
  const QString folder = qEnvironmentVariable("VELMORA_SHOTS");
  if (folder.isEmpty()) return;
  QDir().mkpath(folder);
  QString name = skin.section(u' ', 0, -2) + u'-' + window->objectName() + QStringLiteral(".png");
  window->grab().save(QDir(folder).filePath(name.replace(u' ', u'_')));
}

}  // namespace

void TestSkins::everyWindowFollowsTheSkin_data() {
  QTest::addColumn<QString>("skin");
  QTest::newRow("dark") << "Graphite (internal)";
  QTest::newRow("light") << "Material Paper (internal)";
}

void TestSkins::everyWindowFollowsTheSkin() {
  QFETCH(QString, skin);
  TPanelFixture panel(QStringLiteral("[Main]\r\nTheme=%1\r\n").arg(skin).toUtf8());
  FillPanel(panel);
  const TSkinLayer& layer = TSkinLayer::Instance();
  QCOMPARE(layer.SkinName(), skin);
  const QColor window = layer.Colors().window;
  for (QWidget* shown : PanelWindows(panel.Main)) {
    WhileShown(shown, [&] {
      QCOMPARE(shown->palette().color(QPalette::Window), window);
      for (const TDrawnLabel& text : MeasureTexts(shown)) {
        const QString what = QStringLiteral("%1: %2 median %3, worst %4")
                                 .arg(text.name, text.text.name())
                                 .arg(text.medianContrast, 0, 'f', 2)
                                 .arg(text.worstContrast, 0, 'f', 2);
        qInfo().noquote() << what;
        QVERIFY2(text.medianContrast >= 4.5, qPrintable(what));
      }
      KeepShot(shown, skin);
    });
  }
}

// Besides a picture of every window, one sheet per skin: the main screen with
// the Options screen over its right part, and three more windows.
void TestSkins::picturesOfEverySkin() {
  const QString folder = qEnvironmentVariable("VELMORA_SHOTS");
  if (folder.isEmpty()) QSKIP("VELMORA_SHOTS names no folder");
  for (const QString& skin : TSkinLayer::BuiltInSkins()) {
    TPanelFixture panel(QStringLiteral("[Main]\r\nTheme=%1\r\n").arg(skin).toUtf8());
    FillPanel(panel);
    QMap<QString, QImage> shots;
    for (QWidget* shown : PanelWindows(panel.Main))
      WhileShown(shown, [&] {
        KeepShot(shown, skin);
        shots[shown->objectName()] = shown->grab().toImage();
      });
    QImage sheet(1280, 800, QImage::Format_RGB32);
    sheet.fill(Qt::black);
    QPainter painter(&sheet);
    QImage main = shots.value(QStringLiteral("frmMain"));
    QPainter(&main).drawImage(681, 0, shots.value(QStringLiteral("frmOptions")));
    const QStringList cells{QStringLiteral("frmGCodeView"), QStringLiteral("frmToolLibrary"),
                            QStringLiteral("frmLoadFile")};
    painter.drawImage(QRect(0, 0, 640, 400), main);
    for (int cell = 0; cell < cells.size(); ++cell) {
      const QImage shot =
          shots.value(cells[cell]).scaled(640, 400, Qt::KeepAspectRatio, Qt::SmoothTransformation);
      painter.drawImage((cell + 1) % 2 * 640, (cell + 1) / 2 * 400, shot);
    }
    painter.end();
    sheet.save(QDir(folder).filePath(
        QStringLiteral("sheet-%1.png").arg(skin.section(u' ', 0, -2)).replace(u' ', u'_')));
  }
}

QTEST_MAIN(TestSkins)
#include "tst_skins.moc"
