#pragma once

// Shared pieces of the fuzz targets: the one application object, a scratch
// folder for the files a target writes and reads back, and the invariant
// check that stops the process so the fuzzer reports the input.

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace fuzz {

// Timers and file names need an application object; one for the process.
inline void InitApplication() {
  static int argc = 1;
  static char name[] = "velmora-fuzz";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
}

// A folder that lives as long as the process; in memory where there is such
// a file system, since saving a file waits until it is on the disk.
inline const QTemporaryDir& ScratchDir() {
  static QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists()
                               ? QStringLiteral("/dev/shm/velmora-fuzz-XXXXXX")
                               : QDir::tempPath() + QStringLiteral("/velmora-fuzz-XXXXXX"));
  if (!dir.isValid()) {
    std::fprintf(stderr, "fuzz: no scratch folder\n");
    std::abort();
  }
  return dir;
}

inline QString ScratchPath(const QString& name) {
  return ScratchDir().filePath(name);
}

// A broken invariant: says which and stops, so the fuzzer keeps the input.
[[noreturn]] inline void Fail(const char* invariant, const QString& detail = QString()) {
  std::fprintf(stderr, "fuzz invariant broken: %s\n%s\n", invariant, qPrintable(detail));
  std::fflush(stderr);
  std::abort();
}

inline void Require(bool holds, const char* invariant, const QString& detail = QString()) {
  if (!holds) Fail(invariant, detail);
}

inline void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
    Fail("the scratch file can be written", path);
}

inline QByteArray ReadFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) Fail("the scratch file can be read", path);
  return file.readAll();
}

inline QByteArray Bytes(const uint8_t* data, size_t size) {
  return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

// The lines of a text as (content, line break) pairs: CR LF, LF and CR end a
// line; the last line needs no line break.
struct TRawLine {
  QByteArray Text;
  QByteArray Break;
  bool operator==(const TRawLine&) const = default;
};

inline QList<TRawLine> SplitRawLines(const QByteArray& bytes) {
  QList<TRawLine> lines;
  qsizetype start = 0;
  const qsizetype size = bytes.size();
  while (start < size) {
    qsizetype end = start;
    while (end < size && bytes[end] != '\n' && bytes[end] != '\r') ++end;
    qsizetype next = end;
    if (next < size) next += bytes.mid(next, 2) == "\r\n" ? 2 : 1;
    lines.append({bytes.mid(start, end - start), bytes.mid(end, next - end)});
    start = next;
  }
  return lines;
}

// Small deterministic generator, seeded from the input, for choices that
// must be the same every time an input is replayed.
class TChooser {
 public:
  explicit TChooser(const QByteArray& bytes) {
    for (char c : bytes) State = (State ^ quint8(c)) * 0x100000001b3ull;
  }
  quint32 Next() {
    State ^= State >> 12;
    State ^= State << 25;
    State ^= State >> 27;
    return quint32((State * 0x2545F4914F6CDD1Dull) >> 32);
  }
  // 0 .. bound - 1
  quint32 Below(quint32 bound) { return bound ? Next() % bound : 0; }

 private:
  quint64 State = 0xcbf29ce484222325ull;
};

}  // namespace fuzz
