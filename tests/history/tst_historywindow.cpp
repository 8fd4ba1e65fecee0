// The history window: runs newest first, a long folder shortened in its
// middle, Load refused with the reason for a program changed since its run
// and taken for one unchanged; pictures in a dark and a light skin.
#include <QCryptographicHash>
#include <QLabel>
#include <QListView>
#include <QStringListModel>
#include <QtTest>

#include "frmhistory.h"
#include "frmimageprovider.h"
#include "keeppicture.h"
#include "runhistory.h"
#include "skinlayer.h"
#include "tahomafont.h"

namespace {

// Builds a finished run whose size and SHA-256 checksum come from bytes, not from whatever the
// file at that path holds, so a record can describe content the file no longer has. Start and
// RunId both depend on minutesAgo, so a larger minutesAgo gives an older run with a smaller id.
// For example, minutesAgo 10 gives RunId 90 and a start of 09:50.
TRunRecord RunOf(const QString& file, const QByteArray& bytes, int minutesAgo) {
  TRunRecord run;
  run.RunId = quint32(100 - minutesAgo);
  run.FileName = file;
  run.FileSize = bytes.size();
  run.Checksum = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
  run.FirstLine = QStringLiteral("0");
  run.LastLine = QStringLiteral("57");
  run.Start = QDateTime(QDate(2026, 12, 16), QTime(10, 0)).addSecs(-60 * minutesAgo);
  // End falls 95 s after Start and ActualMs agrees with it; the window shows this duration as
  // 0:01:35.
  run.End = run.Start.addSecs(95);
  run.ActualMs = 95'000;
  run.EstimateMs = 90'000;
  run.Ending = TRunRecord::TEnding::Finished;
  run.ToolChanges = QStringList{QStringLiteral("T2"), QStringLiteral("T5")};
  run.FeedMin = 80;
  run.FeedMax = 100;
  run.RapidMin = 50;
  run.SpindleMin = 100;
  run.SpindleMax = 100;
  run.EndText = QStringLiteral("GSENDER: GCODE FINISHED");
  return run;
}

// A QVERIFY failure returns from Write only, not from the test. The QFile closes when it goes out
// of scope, so the bytes are on disk before the history is read.
void Write(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

}  // namespace

class TestHistoryWindow : public QObject {
  Q_OBJECT

 private slots:
  // Fonts are registered once for every row, so both skins' pictures are drawn with the same font.
  void initTestCase() { RegisterTahomaFonts(); }

  // Each row runs the whole test under one skin, and the pictures are named after the row's data
  // tag.
  void runsNewestFirstAndLoadOnlyAsTheyRan_data() {
    QTest::addColumn<QString>("skin");
    QTest::addRow("dark") << "Graphite (internal)";
    QTest::addRow("light") << "Clean card (internal)";
  }
  void runsNewestFirstAndLoadOnlyAsTheyRan() {
    QFETCH(QString, skin);
    TSkinLayer& layer = TSkinLayer::Instance();
    layer.ApplyToApplication = true;
    layer.SetSkinName(skin);
    TfrmImageProvider pictures;
    QTemporaryDir dir;
    // The unchanged file holds exactly the bytes its record is checksummed on. The changed file's
    // bytes differ from the bytes its record is kept with below.
    const QByteArray shaft("G0 X10 Z2\nG1 Z-40 F120\n");
    const QString unchanged = dir.filePath("shaft.gcode");
    Write(unchanged, shaft);
    const QString changed = dir.filePath("flange.gcode");
    Write(changed, "G0 X99 Z2\n");
    // No file exists at this path. Its record only exercises how a long row is shortened.
    const QString longName = QStringLiteral(
        "/srv/programs/customer-orders/2026/december/very-long-order-name-for-the-flange/"
        "second-operation-after-heat-treatment/flange-finishing-pass-with-grooves.gcode");
    // Runs are kept in an order other than their start times (30, 10, then 20 minutes ago), so the
    // window must sort them itself.
    TRunHistory history(dir.filePath("h.db"));
    QVERIFY(history.Keep(RunOf(changed, "G0 X10 Z2\n", 30)));
    TRunRecord stopped = RunOf(longName, "x", 10);
    stopped.Ending = TRunRecord::TEnding::Stopped;
    stopped.EndText = QStringLiteral("GSENDER: RUN STOPPED BY THE OPERATOR AT LINE 57");
    QVERIFY(history.Keep(stopped));
    QVERIFY(history.Keep(RunOf(unchanged, shaft, 20)));

    // Expected order, newest first: the stopped run (09:50), the unchanged program (09:40), then
    // the changed one (09:30).
    TfrmHistory window;
    window.History = &history;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QStringList rows = window.RunRows->stringList();
    QCOMPARE(rows.size(), 3);
    // A row reads: start minute, duration, then the ending with its line.
    QVERIFY(rows[0].startsWith(QLatin1String("2026-12-16 09:50   0:01:35   STOPPED AT LINE 57")));
    QVERIFY(rows[1].endsWith(unchanged));
    QVERIFY(rows[2].endsWith(changed));
    // The long name keeps its start and its file name.
    QVERIFY(rows[0].contains(QLatin1String("/srv/programs")));
    QVERIFY(rows[0].endsWith(QLatin1String("grooves.gcode")));
    QCOMPARE(window.SelectedRun(), 0);
    KeepPicture(&window, QStringLiteral("history-%1").arg(QTest::currentDataTag()));

    // Row 2's file no longer matches its kept checksum, so Load leaves the window open and shows
    // the reason.
    window.SelectRun(2);
    window.btnLoadClick();
    QVERIFY(window.isVisible());
    QVERIFY2(window.lblRefusal->text().contains(QLatin1String("HAS CHANGED SINCE THE RUN")),
             qPrintable(window.lblRefusal->text()));
    KeepPicture(&window, QStringLiteral("history-%1-refused").arg(QTest::currentDataTag()));

    // Row 1's file still matches, so Load accepts the dialog and hands its path over in FileName.
    window.SelectRun(1);
    window.btnLoadClick();
    QCOMPARE(window.result(), int(QDialog::Accepted));
    QCOMPARE(window.FileName, unchanged);
  }
};

// QTEST_MAIN rather than the GUI-less form, because the window is shown and pictured.
QTEST_MAIN(TestHistoryWindow)
#include "tst_historywindow.moc"
