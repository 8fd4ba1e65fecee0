// Where the panel finds its files: its build folder, or the installed layout
// with the user's own configuration folder.
#include <QtTest>

#include "panelplaces.h"

namespace {

void Write(const QString& path, const QByteArray& text) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(text);
}

QByteArray Read(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

class TestPanelPlaces : public QObject {
  Q_OBJECT

  QTemporaryDir Dir;
  QString Prefix, Bin, Data, Config;

 private slots:
  void init() {
    const QString run = QString::fromLatin1(QTest::currentTestFunction()) +
                        QString::fromLatin1(QTest::currentDataTag());
    Prefix = Dir.filePath(QStringLiteral("usr-") + run);
    Bin = Prefix + QStringLiteral("/bin");
    Data = Prefix + QStringLiteral("/share/velmora/");
    Config = Dir.filePath(QStringLiteral("config-") + run);
    QDir().mkpath(Bin);
    qputenv("XDG_CONFIG_HOME", Config.toLocal8Bit());
  }

  // Installed: the data from <prefix>/share/velmora, the configuration and
  // the tool table in the user's folder, the tool table copied there once
  // and never over the operator's own.
  void installedPanelWritesInTheUsersFolder() {
    Write(Data + QStringLiteral("grbl_settings.txt"), "settings");
    Write(Data + QStringLiteral("grbl_tools.txt"), "tools as shipped");
    TPanelPlaces places = TPanelPlaces::Prepare(Bin);
    QVERIFY(places.Installed);
    QCOMPARE(places.ProgramFolder, Data);
    QCOMPARE(places.DataFolder, Data);
    QCOMPARE(places.ConfigFile, Config + QStringLiteral("/velmora/velmora.ini"));
    QCOMPARE(places.ToolFile, Config + QStringLiteral("/velmora/grbl_tools.txt"));
    QCOMPARE(Read(places.ToolFile), QByteArray("tools as shipped"));

    Write(places.ToolFile, "the operator's tools");
    places = TPanelPlaces::Prepare(Bin);
    QCOMPARE(Read(places.ToolFile), QByteArray("the operator's tools"));
  }

  // A velmora.ini beside the executable, or no installed data: everything
  // in the executable's folder, as the run command lays it out.
  void buildFolderKeepsEverythingBesideTheExecutable_data() {
    QTest::addColumn<bool>("iniBeside");
    QTest::addColumn<bool>("dataInstalled");
    QTest::newRow("ini beside, data installed") << true << true;
    QTest::newRow("no installed data") << false << false;
  }
  void buildFolderKeepsEverythingBesideTheExecutable() {
    QFETCH(bool, iniBeside);
    QFETCH(bool, dataInstalled);
    if (iniBeside) Write(Bin + QStringLiteral("/velmora.ini"), "[ComPort]\n");
    if (dataInstalled) Write(Data + QStringLiteral("grbl_settings.txt"), "settings");
    const TPanelPlaces places = TPanelPlaces::Prepare(Bin);
    QVERIFY(!places.Installed);
    QCOMPARE(places.ProgramFolder, Bin + u'/');
    QCOMPARE(places.ConfigFile, Bin + QStringLiteral("/velmora.ini"));
    QVERIFY(places.DataFolder.isEmpty());
    QVERIFY(places.ToolFile.isEmpty());
    QVERIFY(!QFileInfo::exists(Config + QStringLiteral("/velmora")));
  }
};

QTEST_GUILESS_MAIN(TestPanelPlaces)
#include "tst_panelplaces.moc"
