/*
 * Reads a program file in two passes over one QFile. In the count pass each block is hashed and
 * split only to count lines. StartReading then rewinds, and in the read pass the same splitter
 * builds each line's text and appends it to Lines. Step drives ReadBlock block by block; when a
 * block comes back empty, it ends any unterminated last line and moves to the next pass. Done,
 * AfterCR, Open and Current carry the splitter's state across blocks and are reset between passes.
 */
#include "programreader.h"

#include <algorithm>
#include <limits>

#include "fileerror.h"

namespace {

constexpr qint64 BlockSize = 1 << 16;

}  // namespace

TProgramReader::TProgramReader(const QString& fileName) : File(fileName), Block(BlockSize) {
  if (!File.open(QIODevice::ReadOnly)) Fail();
  Size = File.size();
}

void TProgramReader::Fail() {
  throw TFileError(File.fileName(), QStringLiteral("cannot be read (%1)").arg(File.errorString()));
}

// The deadline is tested only after a block or a pass change, so each call makes progress even
// with an expired deadline.
bool TProgramReader::Step(const QDeadlineTimer& deadline, qint64 atLeast) {
  qint64 read = 0;
  do {
    if (Pass == TPass::Done) return true;
    const qint64 before = Done;
    if (ReadBlock()) {
      read += Done - before;
      continue;
    }
    // A file whose last line has no line end still has that line counted or kept.
    if (Open) LineEnd();
    if (Pass == TPass::Count)
      StartReading();
    else
      Pass = TPass::Done;
  } while (read < atLeast || !deadline.hasExpired());
  return Pass == TPass::Done;
}

double TProgramReader::Progress() const {
  if (Pass == TPass::Done) return 1;
  // Each pass is half the work: halfway through the read pass of a 100-byte file, Done 50 gives (1
  // + 0.5) / 2 = 0.75; the clamp covers a file that grew past Size.
  const double pass = Size > 0 ? double(Done) / double(Size) : 1;
  return ((Pass == TPass::Read ? 1 : 0) + std::min(pass, 1.0)) / 2;
}

void TProgramReader::StartReading() {
  if (Count > size_t(std::numeric_limits<qint32>::max()))
    throw TFileError(File.fileName(), QStringLiteral("has too many lines (%1)").arg(Count));
  if (!File.seek(0)) Fail();
  Size = Done;  // what was read, should the file have changed since it was opened
  // Count came from the count pass, so Lines needs no reallocation while reading.
  Lines.reserve(Count);
  Pass = TPass::Read;
  Done = 0;
  AfterCR = false;
  Open = false;
}

void TProgramReader::LineEnd() {
  Open = false;
  if (Pass == TPass::Count) {
    ++Count;
    return;
  }
  // A copy sized to the line: the growing buffer would waste its slack on
  // every one of a million lines.
  Lines.emplace_back(std::string(Current), qint32(Lines.size()));
  Current.clear();
  if (OnLine) OnLine(Lines.back());
}

bool TProgramReader::ReadBlock() {
  const qint64 got = File.read(Block.data(), BlockSize);
  if (got < 0) Fail();
  if (got == 0) return false;
  Done += got;
  const bool reading = Pass == TPass::Read;
  // Only the count pass hashes, so each byte enters the checksum once.
  if (!reading) Hash.addData(QByteArrayView(Block.data(), got));
  const char* p = Block.data();
  const char* end = p + got;
  // Completes a CR LF split across blocks, as in "a\r" then "\nb": the LF is not taken for an
  // empty line.
  if (AfterCR && *p == '\n') ++p;
  AfterCR = false;
  while (p < end) {
    const char* stop = p;
    while (stop < end && *stop != '\n' && *stop != '\r') ++stop;
    // The count pass keeps no text; only the read pass builds Current.
    if (reading && stop > p) Current.append(p, size_t(stop - p));
    if (stop == end) {
      Open = true;
      break;
    }
    LineEnd();
    p = stop + 1;
    // CR LF is one line end and a lone CR is one too; a CR at the block's end leaves the choice to
    // the next block through AfterCR.
    if (*stop == '\r') {
      if (p == end)
        AfterCR = true;
      else if (*p == '\n')
        ++p;
    }
  }
  return true;
}
