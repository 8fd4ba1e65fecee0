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

// A G-code view on a program of its own, and the steps measured on it.
class TViewRig {
 public:
  explicit TViewRig(const QString& program) {
    Sender.LoadProgram(program);
    Sender.CurrentLine = Sender.LineCount() / 2;
    View.SetGCodeSender(&Sender);
  }

  // Opening: the show step and the first complete drawing.
  void Open() {
    View.show();
    View.repaint();
    QApplication::processEvents();
    View.hide();
  }

  // Selecting a line far away, which scrolls it into sight, and drawing.
  void FarLine() {
    const qsizetype count = Sender.LineCount();
    Far = Far < count / 2 ? count - 1 - Far : count / 7;
    View.dgGCode->SetRow(Far);
    View.dgGCode->repaint();
  }

  // Answers while streaming: each is stored on a visible line, and that
  // line is drawn again.
  void Answers(int count) {
    const qsizetype top = View.dgGCode->TopRow();
    for (int i = 0; i < count; ++i) {
      Sender.HandleOk(QString::number(top + i % 10), QStringLiteral("ok"));
      QApplication::processEvents();
    }
    Answered += count;
  }

  TGCodeSender Sender;
  TfrmGCodeView View;
  qsizetype Far = 0;
  qint64 Answered = 0;
};

void MeasureView(const QTemporaryDir& dir, std::FILE* out) {
  TViewRig small(WriteProgram(dir, 1000));
  TViewRig large(WriteProgram(dir, 1000000));
  // Rounds alternate between the two, so both meet the same load of the
  // machine; each figure is the fastest round.
  double openSmall = 1e300, openLarge = 1e300;
  for (int i = 0; i < 40; ++i) {
    openSmall = std::min(openSmall, BestMs(1, [&] { small.Open(); }));
    openLarge = std::min(openLarge, BestMs(1, [&] { large.Open(); }));
  }
  small.View.show();
  large.View.show();
  QApplication::processEvents();
  const double farLine = BestMs(40, [&] { large.FarLine(); });
  constexpr int batch = 100;
  const qint64 rowsBefore = large.View.dgGCode->RowsPainted;
  double answerSmall = 1e300, answerLarge = 1e300;
  for (int i = 0; i < 20; ++i) {
    answerSmall = std::min(answerSmall, BestMs(1, [&] { small.Answers(batch); }) / batch);
    answerLarge = std::min(answerLarge, BestMs(1, [&] { large.Answers(batch); }) / batch);
  }
  const double rowsPerAnswer =
      double(large.View.dgGCode->RowsPainted - rowsBefore) / double(large.Answered);

  std::fprintf(out, "view_open_1000_lines_ms = %.3f\n", openSmall);
  std::fprintf(out, "view_open_1000000_lines_ms = %.3f\n", openLarge);
  std::fprintf(out, "view_open_ratio = %.2f\n", openLarge / openSmall);
  std::fprintf(out, "view_far_line_1000000_lines_ms = %.3f\n", farLine);
  std::fprintf(out, "view_answer_1000_lines_ms = %.4f\n", answerSmall);
  std::fprintf(out, "view_answer_1000000_lines_ms = %.4f\n", answerLarge);
  std::fprintf(out, "view_answer_ratio = %.2f\n", answerLarge / answerSmall);
  std::fprintf(out, "view_rows_drawn_per_answer = %.2f\n", rowsPerAnswer);
}

void MeasureLoader(std::FILE* out) {
  QTemporaryDir dir;
  QDir folder(dir.path());
  folder.mkdir(QStringLiteral("sub"));
  for (int i = 0; i < 10000; ++i) {
    QFile file(folder.filePath(QStringLiteral("part%1.gcode").arg(i)));
    if (!file.open(QIODevice::WriteOnly)) qFatal("cannot write the folder");
  }
  auto bareListing = [&] {
    QStringList names;
    QDirIterator entries(dir.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    while (entries.hasNext()) names << entries.nextFileInfo().fileName();
  };
  auto sortedListing = [&] {
    const QStringList names =
        folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
  };

  // The loader's own step: ".." from the subfolder lists the big folder.
  TfrmLoadFile loader;
  loader.Extensions = QStringLiteral(".gcode");
  loader.CurrentFolder = folder.filePath(QStringLiteral("sub"));
  loader.show();
  QApplication::processEvents();
  auto loaderListing = [&] {
    loader.SelectEntry(0);  // ".."
    loader.btnLoadClick();
    QApplication::processEvents();  // and drawn
  };
  // Rounds alternate, so both sides meet the same load of the machine.
  double bare = 1e300, sorted = 1e300, listed = 1e300;
  for (int i = 0; i < 30; ++i) {
    bare = std::min(bare, BestMs(1, bareListing));
    sorted = std::min(sorted, BestMs(1, sortedListing));
    listed = std::min(listed, BestMs(1, loaderListing));
    loader.SelectEntry(int(loader.Entries().indexOf(QStringLiteral("sub"))));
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
  MeasureView(dir, stdout);
  MeasureLoader(stdout);
  return 0;
}
