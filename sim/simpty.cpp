#include "simpty.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/inotify.h>
#include <termios.h>
#include <unistd.h>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <deque>

// A client is noticed by the inotify open events of the slave device, which
// also catch a close and a reopen that happen between two turns of the event
// loop; while the master reports a hang-up no client holds the slave. Where
// inotify is not available a timer polls for the hang-up to clear.
//
// Paced output keeps the firmware's bursts together: each burst (one OnOutput
// call) is written to the pseudo-terminal in one piece once its last byte has
// had its time on the wire, so a client meets it in one read, as it meets a
// burst from a USB serial adapter.

namespace {
constexpr int kBootMs = 10;  // from the client's open to the greeting
}

class TSimPty::TImpl {
 public:
  explicit TImpl(TSimPty* owner, const TSimOptions& options)
      : m_owner(owner), m_options(options), m_model(options.Build) {
    m_model.SetTimeFactor(options.TimeFactor);
    m_model.SetLineWorkMs(options.LineWorkMs);
    m_model.OnOutput = [this](const QByteArray& bytes) { Send(bytes); };
    m_model.OnDropPort = [this] {
      m_dropRequested = true;
      DeferDrop();
    };
    m_clock.start();
    m_paceTimer.setSingleShot(true);
    m_paceTimer.setTimerType(Qt::PreciseTimer);
    m_paceTimer.callOnTimeout([this] { PaceTick(); });
    m_bootTimer.setSingleShot(true);
    m_bootTimer.setInterval(kBootMs);
    m_bootTimer.callOnTimeout([this] { Booted(); });
    m_hangupTimer.setInterval(20);
    m_hangupTimer.callOnTimeout([this] { CheckHangup(); });
  }

  ~TImpl() { Close(); }

  bool Start(QString* error);
  void Close();
  void Drop();
  void DeferDrop();
  void OnReadable();
  void OnWritable();
  void OnInotify();
  void CheckHangup();
  bool SlaveHeld() const;
  void ClientOpened();
  void ClientClosed();
  void Booted();
  void Send(const QByteArray& bytes);
  void WriteNow(const char* data, qsizetype size);
  void PaceTick();
  void SchedulePace();
  double Now() const { return double(m_clock.nsecsElapsed()) / 1e6; }
  double BytesPerMs() const { return m_options.Baud / 10.0 / 1000.0; }
  bool Paced() const { return m_options.Baud > 0; }

  TSimPty* m_owner;
  QObject m_context;  // receiver of deferred calls
  TSimOptions m_options;
  TGrblSim m_model;
  int m_master = -1;
  int m_inotify = -1;
  QString m_slavePath;
  bool m_linkMade = false;
  bool m_connected = false;
  bool m_booting = false;
  int m_opens = 0;
  bool m_dropped = false;
  bool m_dropRequested = false;
  std::unique_ptr<QSocketNotifier> m_readNotifier;
  std::unique_ptr<QSocketNotifier> m_writeNotifier;
  std::unique_ptr<QSocketNotifier> m_inotifyNotifier;
  QTimer m_hangupTimer;
  QTimer m_bootTimer;
  QTimer m_paceTimer;
  QElapsedTimer m_clock;
  QByteArray m_readBuffer = QByteArray(65536, Qt::Uninitialized);
  QByteArray m_backlog;  // output the pseudo-terminal did not take yet
  // pacing: bytes waiting for the wire in each direction
  struct TBurst {
    QByteArray Bytes;
    double DoneAt;  // ms at which its last byte is through
  };
  QByteArray m_inWire;
  std::deque<TBurst> m_outWire;
  double m_inWireFree = 0;   // ms at which the wire to the firmware is free
  double m_outWireFree = 0;  // ms at which the wire to the client is free
};

bool TSimPty::TImpl::Start(QString* error) {
  auto fail = [&](const QString& text) {
    if (error) *error = text;
    Close();
    return false;
  };
  if (m_master >= 0) return true;
  int slave = -1;
  char name[256] = {};
  if (::openpty(&m_master, &slave, name, nullptr, nullptr) != 0)
    return fail(
        QStringLiteral("openpty failed: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
  termios tio{};
  if (::tcgetattr(slave, &tio) == 0) {
    ::cfmakeraw(&tio);
    ::cfsetspeed(&tio, B115200);
    ::tcsetattr(slave, TCSANOW, &tio);
  }
  ::close(slave);  // only clients hold the slave, so that a hang-up means "no client"
  m_slavePath = QString::fromLocal8Bit(name);
  ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
  ::fcntl(m_master, F_SETFD, FD_CLOEXEC);

  if (!m_options.LinkPath.isEmpty()) {
    const QByteArray link = QFile::encodeName(m_options.LinkPath);
    QFileInfo info(m_options.LinkPath);
    if (info.isSymLink()) {
      ::unlink(link.constData());
    } else if (info.exists()) {
      return fail(QStringLiteral("%1 exists and is not a symbolic link; not replaced")
                      .arg(m_options.LinkPath));
    }
    if (::symlink(name, link.constData()) != 0)
      return fail(QStringLiteral("cannot make the link %1: %2")
                      .arg(m_options.LinkPath, QString::fromLocal8Bit(std::strerror(errno))));
    m_linkMade = true;
  }

  m_readNotifier = std::make_unique<QSocketNotifier>(m_master, QSocketNotifier::Read);
  m_readNotifier->setEnabled(false);
  QObject::connect(m_readNotifier.get(), &QSocketNotifier::activated, [this] { OnReadable(); });
  m_writeNotifier = std::make_unique<QSocketNotifier>(m_master, QSocketNotifier::Write);
  m_writeNotifier->setEnabled(false);
  QObject::connect(m_writeNotifier.get(), &QSocketNotifier::activated, [this] { OnWritable(); });

  m_inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (m_inotify >= 0 &&
      ::inotify_add_watch(m_inotify, name, IN_OPEN | IN_CLOSE_WRITE | IN_CLOSE_NOWRITE) >= 0) {
    m_inotifyNotifier = std::make_unique<QSocketNotifier>(m_inotify, QSocketNotifier::Read);
    QObject::connect(m_inotifyNotifier.get(), &QSocketNotifier::activated, [this] { OnInotify(); });
  } else {
    if (m_inotify >= 0) ::close(m_inotify);
    m_inotify = -1;
    m_hangupTimer.start();
  }
  return true;
}

void TSimPty::TImpl::Close() {
  m_readNotifier.reset();
  m_writeNotifier.reset();
  m_inotifyNotifier.reset();
  m_hangupTimer.stop();
  m_paceTimer.stop();
  if (m_inotify >= 0) ::close(m_inotify);
  m_inotify = -1;
  if (m_master >= 0) ::close(m_master);
  m_master = -1;
  if (m_linkMade) ::unlink(QFile::encodeName(m_options.LinkPath).constData());
  m_linkMade = false;
  m_connected = false;
}

void TSimPty::TImpl::DeferDrop() {
  QTimer::singleShot(100, &m_context, [this] {
    if (!m_dropRequested || m_dropped) return;
    if (Paced() && !m_outWire.empty()) {
      SchedulePace();  // the last answers go out first
      return;
    }
    Drop();
  });
}

void TSimPty::TImpl::Drop() {
  m_dropRequested = false;
  if (m_dropped) return;
  Close();
  m_dropped = true;
  if (m_owner->OnPortDropped) m_owner->OnPortDropped();
}

bool TSimPty::TImpl::SlaveHeld() const {
  if (m_master < 0) return false;
  pollfd p{m_master, POLLIN, 0};
  if (::poll(&p, 1, 0) < 0) return false;
  return !(p.revents & POLLHUP);
}

void TSimPty::TImpl::OnInotify() {
  alignas(inotify_event) char buffer[4096];
  bool opened = false;
  bool closed = false;
  for (;;) {
    const ssize_t n = ::read(m_inotify, buffer, sizeof buffer);
    if (n <= 0) break;
    for (ssize_t i = 0; i < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + i);
      if (event->mask & IN_OPEN) opened = true;
      if (event->mask & (IN_CLOSE_WRITE | IN_CLOSE_NOWRITE)) closed = true;
      i += ssize_t(sizeof(inotify_event)) + event->len;
    }
  }
  const bool held = SlaveHeld();
  if (opened && held) {
    ClientOpened();  // a new open resets the board even if an old client was still there
  } else if (closed && !held && m_connected) {
    ClientClosed();
  }
}

void TSimPty::TImpl::CheckHangup() {
  const bool held = SlaveHeld();
  if (held && !m_connected) ClientOpened();
  if (!held && m_connected) ClientClosed();
}

void TSimPty::TImpl::ClientOpened() {
  m_connected = true;
  ++m_opens;
  m_inWire.clear();
  m_outWire.clear();
  m_backlog.clear();
  m_inWireFree = m_outWireFree = Now();
  // DTR resets the board; it greets once it has started, which also leaves
  // the client the moment it needs to set up its side of the line.
  m_booting = true;
  m_readNotifier->setEnabled(false);
  m_bootTimer.start();
  if (m_owner->OnClientOpened) m_owner->OnClientOpened();
}

void TSimPty::TImpl::Booted() {
  m_booting = false;
  if (!m_connected || m_master < 0) return;
  m_inWireFree = m_outWireFree = Now();
  if (m_options.ResetOnOpen) m_model.PowerUp();
  m_readNotifier->setEnabled(true);
  OnReadable();  // what the client sent meanwhile reaches the started firmware
}

void TSimPty::TImpl::ClientClosed() {
  m_connected = false;
  m_booting = false;
  m_bootTimer.stop();
  if (m_readNotifier) m_readNotifier->setEnabled(false);
  if (m_writeNotifier) m_writeNotifier->setEnabled(false);
  m_inWire.clear();
  m_outWire.clear();
  m_backlog.clear();
  if (m_owner->OnClientClosed) m_owner->OnClientClosed();
}

void TSimPty::TImpl::OnReadable() {
  if (m_master < 0) return;
  for (int rounds = 0; rounds < 64 && !m_dropRequested; ++rounds) {
    if (Paced() && m_inWire.size() > 65536) {
      m_readNotifier->setEnabled(false);  // the client's side of the line fills up
      SchedulePace();
      return;
    }
    const ssize_t n = ::read(m_master, m_readBuffer.data(), size_t(m_readBuffer.size()));
    if (n > 0) {
      if (Paced()) {
        if (m_inWire.isEmpty()) m_inWireFree = std::max(m_inWireFree, Now());
        m_inWire.append(m_readBuffer.constData(), n);
        SchedulePace();
      } else {
        m_model.Feed(m_readBuffer.constData(), n);
      }
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    // EIO or end: nobody holds the slave any more.
    if (m_connected) ClientClosed();
    if (m_readNotifier) m_readNotifier->setEnabled(false);
    if (m_inotify < 0) m_hangupTimer.start();
    return;
  }
}

void TSimPty::TImpl::Send(const QByteArray& bytes) {
  if (!m_connected || m_booting || m_master < 0) return;  // nobody listens
  if (Paced()) {
    m_outWireFree = std::max(m_outWireFree, Now()) + double(bytes.size()) / BytesPerMs();
    m_outWire.push_back({bytes, m_outWireFree});
    SchedulePace();
    return;
  }
  WriteNow(bytes.constData(), bytes.size());
}

void TSimPty::TImpl::WriteNow(const char* data, qsizetype size) {
  if (!m_backlog.isEmpty()) {
    m_backlog.append(data, size);
    return;
  }
  while (size > 0) {
    const ssize_t n = ::write(m_master, data, size_t(size));
    if (n > 0) {
      data += n;
      size -= n;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;
  }
  if (size > 0) {
    m_backlog.append(data, size);
    if (m_writeNotifier) m_writeNotifier->setEnabled(true);
  }
}

void TSimPty::TImpl::OnWritable() {
  while (!m_backlog.isEmpty()) {
    const ssize_t n = ::write(m_master, m_backlog.constData(), size_t(m_backlog.size()));
    if (n > 0) {
      m_backlog.remove(0, n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) m_backlog.clear();  // the client is gone
    break;
  }
  if (m_backlog.isEmpty() && m_writeNotifier) m_writeNotifier->setEnabled(false);
}

// Moves the bytes whose time on the wire is over: to the firmware, and to the client.
void TSimPty::TImpl::PaceTick() {
  const double now = Now();
  const double rate = BytesPerMs();
  if (!m_inWire.isEmpty()) {
    const qsizetype n =
        std::min<qsizetype>(m_inWire.size(), qsizetype(std::floor((now - m_inWireFree) * rate)));
    if (n > 0) {
      m_inWireFree += double(n) / rate;
      const QByteArray chunk = m_inWire.left(n);
      m_inWire.remove(0, n);
      m_model.Feed(chunk);
    }
    if (m_inWire.size() < 4096 && m_readNotifier && m_connected && !m_readNotifier->isEnabled())
      m_readNotifier->setEnabled(true);
  }
  while (!m_outWire.empty() && m_outWire.front().DoneAt <= now) {
    WriteNow(m_outWire.front().Bytes.constData(), m_outWire.front().Bytes.size());
    m_outWire.pop_front();
  }
  if (m_dropRequested && m_outWire.empty()) {
    Drop();
    return;
  }
  SchedulePace();
}

void TSimPty::TImpl::SchedulePace() {
  if (!Paced() || m_master < 0) return;
  double next = -1;
  const double byteMs = 1.0 / BytesPerMs();
  if (!m_inWire.isEmpty()) next = m_inWireFree + byteMs;
  if (!m_outWire.empty()) {
    const double out = m_outWire.front().DoneAt;
    next = next < 0 ? out : std::min(next, out);
  }
  if (m_dropRequested && m_outWire.empty()) next = Now();
  if (next < 0) return;
  const double wait = next - Now();
  const int ms = wait <= 0 ? 0 : int(std::ceil(wait));
  if (!m_paceTimer.isActive() || m_paceTimer.remainingTime() > ms) m_paceTimer.start(ms);
}

// ---------------------------------------------------------------- TSimPty

TSimPty::TSimPty(const TSimOptions& options) : d(std::make_unique<TImpl>(this, options)) {}
TSimPty::~TSimPty() = default;
bool TSimPty::Start(QString* error) {
  return d->Start(error);
}
QString TSimPty::SlavePath() const {
  return d->m_slavePath;
}
TGrblSim& TSimPty::Model() {
  return d->m_model;
}
const TSimOptions& TSimPty::Options() const {
  return d->m_options;
}
bool TSimPty::ClientConnected() const {
  return d->m_connected;
}
int TSimPty::ClientOpens() const {
  return d->m_opens;
}
void TSimPty::DropPort() {
  d->Drop();
}
bool TSimPty::Dropped() const {
  return d->m_dropped;
}
