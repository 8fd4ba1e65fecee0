#include "safefile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <utility>

namespace {

QString ErrorText(int error) {
  return qt_error_string(error);
}

// The file that is really replaced: a symbolic link stays a link.
QString ReplacedFile(const QString& fileName) {
  const QFileInfo info(fileName);
  if (!info.isSymLink()) return info.absoluteFilePath();
  const QString target = info.canonicalFilePath();
  return target.isEmpty() ? info.symLinkTarget() : target;
}

QByteArray FolderOf(const QByteArray& path) {
  const qsizetype slash = path.lastIndexOf('/');
  return slash <= 0 ? QByteArray(slash == 0 ? "/" : ".") : path.left(slash);
}

// A new file beside target that no one else has: ".<name>.<random>".
int CreateBeside(const QByteArray& target, QByteArray& made) {
  const QByteArray folder = FolderOf(target);
  const QByteArray name = target.mid(target.lastIndexOf('/') + 1);
  for (int attempt = 0; attempt < 100; ++attempt) {
    made = folder + "/." + name + '.' +
           QByteArray::number(QRandomGenerator::global()->generate64(), 36);
    // 0666 less the umask for a new file; an existing one's mode follows.
    const int descriptor = ::open(made.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor >= 0) return descriptor;
    if (errno != EEXIST) break;
  }
  made.clear();  // never remove a file someone else made
  return -1;
}

}  // namespace

TSafeFile::TSafeFile(const QString& fileName)
    : FileName(fileName), Target(QFile::encodeName(ReplacedFile(fileName))) {
  Descriptor = CreateBeside(Target, Temporary);
  if (Descriptor < 0)
    Fail(QStringLiteral("cannot be written: no new file can be made beside it"), errno);
  struct stat original {};
  if (::stat(Target.constData(), &original) == 0) {
    ::fchmod(Descriptor, original.st_mode & 07777);
    // Only root may hand a file to its owner; for anyone else it is the same owner.
    if (original.st_uid != ::geteuid() || original.st_gid != ::getegid()) {
      [[maybe_unused]] const int handed = ::fchown(Descriptor, original.st_uid, original.st_gid);
    }
  }
}

TSafeFile::~TSafeFile() {
  if (!Committed) Discard();
}

void TSafeFile::Write(const char* data, qint64 size) {
  while (size > 0) {
    const ssize_t done = ::write(Descriptor, data, size_t(size));
    if (done < 0 && errno == EINTR) continue;
    // A write that takes nothing without an error would never end.
    if (done <= 0) Fail(QStringLiteral("cannot be written"), done < 0 ? errno : EIO);
    data += done;
    size -= done;
    Written += done;
  }
}

void TSafeFile::Commit() {
  if (::fsync(Descriptor) != 0) Fail(QStringLiteral("cannot be written to the disk"), errno);
  struct stat made {};
  if (::fstat(Descriptor, &made) != 0) Fail(QStringLiteral("cannot be checked"), errno);
  if (made.st_size != Written)
    Fail(QStringLiteral("cannot be written: %1 of %2 bytes reached the disk")
             .arg(made.st_size)
             .arg(Written),
         EIO);
  const int descriptor = std::exchange(Descriptor, -1);
  if (::close(descriptor) != 0) Fail(QStringLiteral("cannot be written"), errno);
  if (::rename(Temporary.constData(), Target.constData()) != 0)
    Fail(QStringLiteral("cannot be replaced"), errno);
  Committed = true;

  // The rename itself reaches the disk only with the folder.
  const int folder = ::open(FolderOf(Target).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const int synced = folder < 0 ? -1 : ::fsync(folder);
  const int error = errno;
  if (folder >= 0) ::close(folder);
  // Some file systems cannot sync a folder (EINVAL); there is nothing more to do.
  if (synced != 0 && error != EINVAL)
    throw TFileError(
        FileName,
        QStringLiteral("was written, but its folder cannot be synced (%1)").arg(ErrorText(error)));
}

void TSafeFile::Fail(const QString& what, int error) {
  Discard();
  throw TFileError(FileName, QStringLiteral("%1 (%2)").arg(what, ErrorText(error)));
}

void TSafeFile::Discard() {
  if (Descriptor >= 0) ::close(std::exchange(Descriptor, -1));
  if (!Temporary.isEmpty()) ::unlink(std::exchange(Temporary, {}).constData());
}

void SaveFileSafely(const QString& fileName, const QByteArray& bytes) {
  TSafeFile file(fileName);
  file.Write(bytes);
  file.Commit();
}
