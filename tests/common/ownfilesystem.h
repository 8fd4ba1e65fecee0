#pragma once

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <cerrno>
#include <csignal>
#include <cstring>

// A small file system of the test's own, which can be filled to the last
// byte and syncs at no cost: a tmpfs mounted in a mount namespace of this
// process, so that no one else sees it and it goes with the process.
// Mounting needs root (or the capability to mount); otherwise Ready() is
// false and Reason says why.
class TOwnFileSystem {
 public:
  explicit TOwnFileSystem(int kilobytes = 2048) {
    if (!Mount.isValid()) {
      Reason = QStringLiteral("no temporary folder for the mount");
      return;
    }
    static const QString isolated = Isolate();
    if (!isolated.isEmpty()) {
      Reason = isolated;
      return;
    }
    const QByteArray options = "size=" + QByteArray::number(kilobytes) + 'k';
    if (::mount("velmora-test", Where().constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                options.constData()) != 0) {
      Reason = QStringLiteral("cannot mount a tmpfs here (%1)")
                   .arg(QString::fromLocal8Bit(std::strerror(errno)));
      return;
    }
    Mounted = true;
  }
  ~TOwnFileSystem() {
    if (Mounted) ::umount2(Where().constData(), MNT_DETACH);
  }
  TOwnFileSystem(const TOwnFileSystem&) = delete;
  TOwnFileSystem& operator=(const TOwnFileSystem&) = delete;

  bool Ready() const { return Mounted; }
  QString Path() const { return Mount.path(); }
  QString Reason;

  // Takes every free byte: a file written afterwards gets none. False when
  // the file system did not end up full.
  bool Fill() {
    const QByteArray filler = Where() + "/filler";
    const int file = ::open(filler.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (file < 0) return false;
    static char block[1 << 16];
    for (const size_t size : {sizeof block, size_t(1)})
      while (::write(file, block, size) > 0) {
      }
    const bool full = errno == ENOSPC;
    ::close(file);
    return full;
  }

 private:
  // Mounts made from now on stay within this process.
  static QString Isolate() {
    if (::unshare(CLONE_NEWNS) != 0)
      return QStringLiteral("cannot make a mount namespace (%1): the test needs root")
          .arg(QString::fromLocal8Bit(std::strerror(errno)));
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      return QStringLiteral("cannot keep mounts private (%1)")
          .arg(QString::fromLocal8Bit(std::strerror(errno)));
    return QString();
  }
  QByteArray Where() const { return QFile::encodeName(Mount.path()); }

  QTemporaryDir Mount;
  bool Mounted = false;
};

// While it lives, no file this process writes may grow beyond bytes: a write
// past it fails with EFBIG (the signal SIGXFSZ is ignored meanwhile).
class TFileSizeLimit {
 public:
  explicit TFileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &Before);
    SignalBefore = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = Before;
    limited.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limited);
  }
  ~TFileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &Before);
    std::signal(SIGXFSZ, SignalBefore);
  }
  TFileSizeLimit(const TFileSizeLimit&) = delete;
  TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

 private:
  rlimit Before{};
  void (*SignalBefore)(int) = SIG_DFL;
};

// The text the operator reads for an error number ("No space left on device").
inline QString ErrorReason(int error) {
  return qt_error_string(error);
}
