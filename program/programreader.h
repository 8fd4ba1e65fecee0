#pragma once

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QFile>
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "gcodeline.h"

// Reads a program file one line per physical line (CR LF, LF or CR; the
// last line needs no line end), numbered from 0, in steps that each end
// after the block in which their time ran out, so a long program never
// holds the screen. A first pass counts the lines, so the list is allocated
// once at its final size and a long program is never held twice.
class TProgramReader {
 public:
  // Throws TFileError when the file cannot be opened.
  explicit TProgramReader(const QString& fileName);

  // Reads on until the deadline has passed and at least atLeast bytes were
  // read (both passes count); true once every line is read. Throws
  // TFileError when the file cannot be read.
  bool Step(const QDeadlineTimer& deadline, qint64 atLeast = 0);
  // The part of the work done, 0 to 1.
  double Progress() const;
  // The file's size and its SHA-256 (hexadecimal) as read, once Step
  // answered true.
  qint64 FileSize() const { return Size; }
  QByteArray Checksum() const { return Hash.result().toHex(); }
  // The lines, once Step answered true.
  std::vector<TGCodeLine> TakeLines() { return std::move(Lines); }

  // Each line as it is read.
  std::function<void(const TGCodeLine& line)> OnLine;

 private:
  enum class TPass { Count, Read, Done };
  // One block through the line splitter; false at the end of the file.
  bool ReadBlock();
  void LineEnd();
  void StartReading();
  [[noreturn]] void Fail();

  QFile File;
  QCryptographicHash Hash{QCryptographicHash::Sha256};
  qint64 Size = 0;
  qint64 Done = 0;  // bytes of the present pass
  TPass Pass = TPass::Count;
  std::vector<char> Block;
  bool AfterCR = false;  // the previous block ended in CR: a leading LF belongs to it
  bool Open = false;     // characters after the last line end
  size_t Count = 0;
  std::string Current;
  std::vector<TGCodeLine> Lines;
};
