// The whole panel on the controller simulator: a program run through the
// panel is kept in the history file beside velmora.ini, and the history
// window, opened from the main screen, loads it again only as it ran.
#include <QLabel>
#include <QtTest>

#include "answermodal.h"
#include "cnc.h"
#include "frmhistory.h"
#include "gcodesender.h"
#include "picturebutton.h"
#include "runhistory.h"
#include "simpanel.h"

namespace {

constexpr int Timeout = 60000;

void Write(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

}  // namespace

class TestHistoryPanel : public QObject {
  Q_OBJECT

 private slots:
  void runIsKeptAndItsProgramLoadedAgain() {
    TSimOptions options;
    options.TimeFactor = 100;
    TSimPanel panel(options);
    QString error;
    QVERIFY2(panel.Start(&error), qPrintable(error));
    Write(panel.Folder.filePath("example.gcode"), "G0 X1 Z1\n");
    QByteArray part;
    for (int i = 0; i < 40; ++i) part += "G1 X" + QByteArray::number(i % 5) + " Z-1 F2000\n";
    const QString partFile = panel.Folder.filePath("part.gcode");
    Write(partFile, part);
    TfrmMain* main = panel.Open();
    QVERIFY(!main->Terminated);
    QCOMPARE(QFileInfo(main->HistoryFileName()).path(), QFileInfo(main->ConfigFileName).path());
    QTRY_VERIFY_WITH_TIMEOUT(main->CNC->State == "Idle", Timeout);
    QTRY_VERIFY_WITH_TIMEOUT(!main->CNC->Version.isEmpty(), Timeout);
    main->LoadGCodeFile(partFile);
    QTRY_COMPARE_WITH_TIMEOUT(main->GCodeSender->LineCount(), 40, Timeout);
    main->btnRunGCode->click();
    std::vector<TRunRecord> kept;
    QTRY_VERIFY_WITH_TIMEOUT((kept = TRunHistory(main->HistoryFileName()).Runs()).size() == 1,
                             Timeout);
    QCOMPARE(kept[0].Ending, TRunRecord::TEnding::Finished);
    QCOMPARE(kept[0].FileName, QFileInfo(partFile).absoluteFilePath());
    QCOMPARE(kept[0].LastLine, QStringLiteral("39"));
    QCOMPARE(panel.Sim.Model().StateText(), QStringLiteral("Idle"));

    // Another program in the meantime; the part changed since its run.
    main->LoadGCodeFile(panel.Folder.filePath("example.gcode"));
    QTRY_COMPARE_WITH_TIMEOUT(main->GCodeSender->LineCount(), 1, Timeout);
    Write(partFile, part + "M5\n");
    QString refusal;
    AnswerNextModal([&](QWidget* modal) {
      QCOMPARE(modal, main->frmHistory);
      main->frmHistory->SelectRun(0);
      main->frmHistory->btnLoadClick();
      refusal = main->frmHistory->lblRefusal->text();
      // As it ran again: loaded.
      Write(partFile, part);
      main->frmHistory->btnLoadClick();
    });
    main->btnHistory->click();
    QVERIFY2(refusal.contains(QLatin1String("HAS CHANGED SINCE THE RUN")), qPrintable(refusal));
    QTRY_COMPARE_WITH_TIMEOUT(main->GCodeSender->LineCount(), 40, Timeout);
    QCOMPARE(QFileInfo(main->GCodeSender->FileName).absoluteFilePath(),
             QFileInfo(partFile).absoluteFilePath());
  }
};

QTEST_MAIN(TestHistoryPanel)
#include "tst_history_panel.moc"
