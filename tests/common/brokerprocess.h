#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

// A mosquitto broker on a free port of the loopback address, started and
// stopped by its owner. Extra configuration lines (a password file) may be
// given; Start waits for the broker's own word that it runs.
struct TBrokerProcess {
  QProcess Process;
  QTemporaryDir Dir;
  int Port = 0;

  static QString Executable() {
    return QStandardPaths::findExecutable(
        QStringLiteral("mosquitto"), {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin")});
  }
  // A port nothing listens on now (the system's choice for port 0).
  static int FreePort() {
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0)
      port = ntohs(address.sin_port);
    ::close(probe);
    return port;
  }

  // port 0: a free one (kept for a restart on the same port).
  bool Start(int port = 0, const QByteArray& extra = QByteArray()) {
    Port = port ? port : (Port ? Port : FreePort());
    QFile config(Dir.filePath(QStringLiteral("mosquitto.conf")));
    if (!config.open(QIODevice::WriteOnly)) return false;
    // The log goes to a file: a pipe nobody reads would stop the broker.
    const QString logFile = Dir.filePath(QStringLiteral("mosquitto.log"));
    QByteArray text = "listener " + QByteArray::number(Port) + " 127.0.0.1\n" + "log_dest file " +
                      logFile.toUtf8() + "\n" +
                      "log_type error\nlog_type warning\nlog_type information\n" +
                      "persistence false\n";
    // As root mosquitto would switch to its own user, which cannot read
    // the temporary folder.
    if (::geteuid() == 0) text += "user root\n";
    text += extra.isEmpty() ? QByteArray("allow_anonymous true\n") : extra;
    config.write(text);
    config.close();
    Process.setStandardOutputFile(QProcess::nullDevice());
    Process.setStandardErrorFile(QProcess::nullDevice());
    Process.start(Executable(), {QStringLiteral("-c"), config.fileName()});
    if (!Process.waitForStarted()) return false;
    // Waits for the broker's own word that it listens.
    QElapsedTimer clock;
    clock.start();
    QFile log(logFile);
    while (clock.elapsed() < 20000 && Process.state() == QProcess::Running) {
      if (log.open(QIODevice::ReadOnly) && log.readAll().contains(" running")) return true;
      log.close();
      Process.waitForFinished(50);
    }
    return false;
  }
  QString PasswordFile(const QString& user, const QString& password) {
    const QString file = Dir.filePath(QStringLiteral("passwords"));
    QProcess::execute(QStringLiteral("mosquitto_passwd"),
                      {QStringLiteral("-c"), QStringLiteral("-b"), file, user, password});
    return file;
  }
  void Signal(int signal) { ::kill(pid_t(Process.processId()), signal); }
  void Kill() {
    if (Process.state() == QProcess::NotRunning) return;
    Signal(SIGCONT);
    Process.kill();
    Process.waitForFinished(10000);
  }
  ~TBrokerProcess() { Kill(); }
};
