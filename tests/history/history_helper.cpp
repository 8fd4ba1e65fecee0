// A panel's run history in a process of its own, for the tests that end it.
// Usage:
//   history_helper lock <file>   holds the file's write lock, prints
//                                "locked" and keeps it until stdin ends;
//   history_helper runs <folder> runs a program with tool changes on the
//                                controller simulator again and again,
//                                keeping each record in <folder>/h.db, and
//                                prints "kept <start ms> <tool changes>
//                                <ending>" once each is written.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTimer>
#include <cstdio>

#include "cnc.h"
#include "gcodesender.h"
#include "runhistory.h"
#include "serialcomport.h"
#include "simpty.h"

namespace {

int HoldLock(const QString& file) {
  QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
  db.setDatabaseName(file);
  if (!db.open()) return 1;
  QSqlQuery query(db);
  if (!query.exec(QStringLiteral("BEGIN EXCLUSIVE"))) return 1;
  std::printf("locked\n");
  std::fflush(stdout);
  char buffer[64];
  while (std::fread(buffer, 1, sizeof buffer, stdin) > 0) {
  }
  return 0;
}

QByteArray ProgramWithToolChanges() {
  QByteArray program;
  for (int tool = 1; tool <= 8; ++tool) {
    for (int i = 0; i < 25; ++i)
      program += "G1 X" + QByteArray::number(1 + i * 0.01, 'f', 3) + " Z-1 F3000\n";
    program += "T" + QByteArray::number(tool) + "\n";
  }
  return program;
}

int KeepRuns(const QString& folder) {
  TSimOptions options;
  options.TimeFactor = 50;
  TSimPty sim(options);
  if (!sim.Start()) return 1;
  TComPortSettings settings;
  settings.Port = sim.SlavePath();
  TSerialComPort port(settings);
  TCNC cnc(&port);
  TGCodeSender sender;
  sender.CNC = &cnc;
  sender.ConnectLink();
  const QString program = QDir(folder).filePath(QStringLiteral("part.gcode"));
  QFile file(program);
  if (!QFile::exists(program) && file.open(QIODevice::WriteOnly)) {
    file.write(ProgramWithToolChanges());
    file.close();
  }
  sender.LoadProgram(program);
  TRunHistory history(QDir(folder).filePath(QStringLiteral("h.db")));
  sender.OnToolChangeRequest = [](const QString&) { return true; };
  sender.OnRunRecord = [&](const TRunRecord& record) {
    if (!history.Keep(record)) return;
    std::printf("kept %lld %d %d\n", record.Start.toMSecsSinceEpoch(),
                int(record.ToolChanges.size()), int(record.Ending));
    std::fflush(stdout);
  };
  sender.StatusTimer.start();
  // A new run as soon as the controller is idle with nothing pending.
  QTimer starter;
  QObject::connect(&starter, &QTimer::timeout, [&] {
    if (cnc.State == QLatin1String("Idle") && cnc.PendingCommands.empty() &&
        !sender.ProgramOnMachine() && sender.Status != gcsRun && sender.Status != gcsHold)
      sender.RunProgram();
  });
  starter.start(20);
  return QCoreApplication::exec();
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  if (argc != 3) return 2;
  const QString mode = QString::fromLocal8Bit(argv[1]);
  const QString path = QString::fromLocal8Bit(argv[2]);
  if (mode == QLatin1String("lock")) return HoldLock(path);
  if (mode == QLatin1String("runs")) return KeepRuns(path);
  return 2;
}
