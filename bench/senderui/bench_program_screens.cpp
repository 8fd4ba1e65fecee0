// What the program screens cost with long programs and big folders:
// opening the G-code view on 1,000 and on 1,000,000 lines, selecting and
// scrolling to a far line, showing one new answer while streaming, and
// listing a folder of 10,000 files in the file loader beside a bare
// directory listing of the same folder.
//
// Prints name = value lines. Run a Release build from build/bin with
// QT_QPA_PLATFORM=offscreen when there is no display.

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>

#include "drawgrid.h"
#include "frmgcodeview.h"
#include "frmloadfile.h"
#include "gcodesender.h"
#include "skinlayer.h"
#include "tahomafont.h"

namespace {

// The fastest of several rounds, in milliseconds: the figure least
// disturbed by other work on the machine.
double BestMs(int rounds, const std::function<void()>& step) {
  double best = 1e300;
  for (int i = 0; i < rounds; ++i) {
    QElapsedTimer timer;
    timer.start();
    step();
    best = std::min(best, timer.nsecsElapsed() / 1e6);
  }
  return best;
}

QString WriteProgram(const QTemporaryDir& dir, int lines) {
  const QString path = dir.filePath(QStringLiteral("program%1.gcode").arg(lines));
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(path));
  QByteArray block;
  for (int i = 0; i < lines; ++i) {
    block += "G1 X" + QByteArray::number(i % 40) + ".125 Z-" + QByteArray::number(i % 97) +
             ".5 F200 (pass " + QByteArray::number(i) + ")\n";
    if (block.size() > (1 << 20)) file.write(std::exchange(block, {}));
  }
  file.write(block);
  return path;
}

struct TViewFigures {
  double Open = 0;
  double FarLine = 0;
  double Answer = 0;
  double RowsPerAnswer = 0;
};

TViewFigures MeasureView(const QString& program) {
  TGCodeSender sender;
  sender.LoadProgram(program);
  TfrmGCodeView view;
  view.SetGCodeSender(&sender);
  sender.CurrentLine = sender.LineCount() / 2;
  TViewFigures figures;
  // Opening: the show step and the first complete drawing.
  figures.Open = BestMs(20, [&view] {
    view.show();
    view.repaint();
    QApplication::processEvents();
    view.hide();
  });
  view.show();
  QApplication::processEvents();

  TDrawGrid& grid = *view.dgGCode;
  const qsizetype count = sender.LineCount();
  qsizetype far = 0;
  figures.FarLine = BestMs(20, [&] {
    far = far < count / 2 ? count - 1 - far : count / 7;
    grid.SetRow(far);
    grid.repaint();
  });

  // One answer while streaming: the answer is stored on a visible line and
  // that line is drawn again.
  const qsizetype top = grid.TopRow();
  const qint64 rowsBefore = grid.RowsPainted;
  constexpr int answers = 2000;
  QElapsedTimer timer;
  timer.start();
  for (int i = 0; i < answers; ++i) {
    sender.HandleOk(QString::number(top + i % 10), QStringLiteral("ok"));
    QApplication::processEvents();
  }
  figures.Answer = timer.nsecsElapsed() / 1e6 / answers;
  figures.RowsPerAnswer = double(grid.RowsPainted - rowsBefore) / answers;
  return figures;
}

void MeasureLoader(std::FILE* out) {
  QTemporaryDir dir;
  QDir folder(dir.path());
  folder.mkdir(QStringLiteral("sub"));
  for (int i = 0; i < 10000; ++i) {
    QFile file(folder.filePath(QStringLiteral("part%1.gcode").arg(i)));
    if (!file.open(QIODevice::WriteOnly)) qFatal("cannot write the folder");
  }
  const double bare = BestMs(20, [&] {
    QStringList names;
    QDirIterator entries(dir.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    while (entries.hasNext()) names << entries.nextFileInfo().fileName();
  });
  const double sorted = BestMs(20, [&] {
    const QStringList names =
        folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
  });

  // The loader's own step: ".." from the subfolder lists the big folder.
  TfrmLoadFile loader;
  loader.Extensions = QStringLiteral(".gcode");
  loader.CurrentFolder = folder.filePath(QStringLiteral("sub"));
  loader.show();
  QApplication::processEvents();
  double listed = 1e300;
  for (int i = 0; i < 20; ++i) {
    loader.lstFileList->setCurrentRow(0);  // ".."
    QElapsedTimer timer;
    timer.start();
    loader.btnLoadClick();
    QApplication::processEvents();
    listed = std::min(listed, timer.nsecsElapsed() / 1e6);
    const QList<QListWidgetItem*> sub = loader.lstFileList->findItems("sub", Qt::MatchExactly);
    loader.lstFileList->setCurrentItem(sub.first());
    loader.btnLoadClick();
  }
  std::fprintf(out, "loader_folder_entries = %d\n", 10001);
  std::fprintf(out, "loader_list_10000_files_ms = %.2f\n", listed);
  std::fprintf(out, "bare_listing_10000_files_ms = %.2f\n", bare);
  std::fprintf(out, "sorted_entrylist_10000_files_ms = %.2f\n", sorted);
  std::fprintf(out, "loader_list_vs_bare_listing = %.2f\n", listed / bare);
  std::fprintf(out, "loader_list_vs_sorted_entrylist = %.2f\n", listed / sorted);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  RegisterTahomaFonts();
  TSkinLayer::Instance().Refresh();
  QTemporaryDir dir;
  const TViewFigures small = MeasureView(WriteProgram(dir, 1000));
  const TViewFigures large = MeasureView(WriteProgram(dir, 1000000));

  std::printf("view_open_1000_lines_ms = %.3f\n", small.Open);
  std::printf("view_open_1000000_lines_ms = %.3f\n", large.Open);
  std::printf("view_open_ratio = %.2f\n", large.Open / small.Open);
  std::printf("view_far_line_1000000_lines_ms = %.3f\n", large.FarLine);
  std::printf("view_answer_1000_lines_ms = %.4f\n", small.Answer);
  std::printf("view_answer_1000000_lines_ms = %.4f\n", large.Answer);
  std::printf("view_answer_ratio = %.2f\n", large.Answer / small.Answer);
  std::printf("view_rows_drawn_per_answer = %.2f\n", large.RowsPerAnswer);
  MeasureLoader(stdout);
  return 0;
}
