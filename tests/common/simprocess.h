#pragma once

#include <signal.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>

// velmora-sim started with options as a process of its own, which can be
// stopped (SIGSTOP) and killed (SIGKILL) as a hung or unplugged controller
// would be; the first line it prints is the slave's path; "stats" on its
// standard input prints its own counters.
struct TSimProcess {
  QProcess Process;
  QString SlavePath;

  bool Start(const QStringList& options) {
    Process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/velmora-sim"),
                  options + QStringList{QStringLiteral("--quiet")});
    if (!Process.waitForStarted()) return false;
    QElapsedTimer clock;
    clock.start();
    while (!Process.canReadLine() && clock.elapsed() < 10000) Process.waitForReadyRead(100);
    SlavePath = QString::fromLocal8Bit(Process.readLine()).trimmed();
    return SlavePath.startsWith(QStringLiteral("/dev/"));
  }
  void Signal(int signal) { ::kill(pid_t(Process.processId()), signal); }
  // The simulator's count of lines it took from its receive buffer.
  qint64 LinesTaken() {
    Process.write("stats\n");
    QElapsedTimer clock;
    clock.start();
    while (!Process.canReadLine() && clock.elapsed() < 10000) Process.waitForReadyRead(100);
    const QString stats = QString::fromLocal8Bit(Process.readLine());
    return stats.section(QStringLiteral("lines="), 1).section(u' ', 0, 0).toLongLong();
  }
  ~TSimProcess() {
    Signal(SIGCONT);
    Process.kill();
    Process.waitForFinished(10000);
  }
};
