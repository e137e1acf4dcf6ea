// Untyped files over POSIX descriptors.
#include "rtl/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "rtl/Drives.h"
#include "rtl/SysUtils.h"

namespace rtl {

// Binds a file variable to a name, then moves whole records between memory and a POSIX descriptor.
// AssignFile comes first, Reset or Rewrite then opens the descriptor, and the transfer and
// position routines check that it is open before using it. Offsets and sizes are bytes underneath
// and are divided or multiplied by RecordSize at the edges. System failures pass through errno to
// a run-time error number and leave as EInOutError.
int FileMode = fmOpenReadWrite;

namespace {
[[noreturn]] void Fail(int code) {
  throw EInOutError(InOutErrorText(code), code);
}
// Relies on errno as the failed call left it, so no other system call may come between that call
// and this one.
[[noreturn]] void FailErrno() {
  Fail(InOutErrorFromErrno(errno));
}

void CheckOpen(const UntypedFile& f) {
  if (f.Handle < 0) Fail(f.Assigned ? ioFileNotOpen : ioFileNotAssigned);
}
}  // namespace

UntypedFile::~UntypedFile() {
  if (Handle >= 0) ::close(Handle);
}

AnsiString InOutErrorText(int code) {
  switch (code) {
    case ioFileNotFound:
      return "File not found";
    case ioPathNotFound:
      return "Invalid filename";
    case ioTooManyOpenFiles:
      return "Too many open files";
    case ioAccessDenied:
      return "File access denied";
    case ioReadBeyondEnd:
      return "Read beyond end of file";
    case ioDiskFull:
      return "Disk full";
    case ioFileNotAssigned:
      return "File not assigned";
    case ioFileNotOpen:
      return "File not open";
    case ioFileNotOpenForInput:
      return "File not open for input";
    case ioFileNotOpenForOutput:
      return "File not open for output";
    default:
      return Format("I/O error %d", code);
  }
}

int InOutErrorFromErrno(int err) {
  switch (err) {
    case ENOENT:
      return ioFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return ioPathNotFound;
    case EMFILE:
    case ENFILE:
      return ioTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
      return ioAccessDenied;
    case ENOSPC:
    case EDQUOT:
      return ioDiskFull;
    default:
      // The offset keeps unmapped errno values apart from the run time's own numbers: on Linux EIO
      // is 5 and becomes 1005, not ioAccessDenied.
      return 1000 + err;
  }
}

std::string SystemFileName(const AnsiString& name) {
  if (IsDriveRelative(name)) return DriveRelativePath(name);
  return AnsiToUtf8(name);
}

void AssignFile(UntypedFile& f, const AnsiString& name) {
  if (f.Handle >= 0) {
    ::close(f.Handle);
    f.Handle = -1;
  }
  f.Name = name;
  f.Assigned = true;
}

void Reset(UntypedFile& f, int recordSize) {
  if (!f.Assigned) Fail(ioFileNotAssigned);
  // A file still open is closed before the new open is tried, so a failed Reset leaves the
  // variable assigned but not open.
  if (f.Handle >= 0) {
    ::close(f.Handle);
    f.Handle = -1;
  }
  if (f.Name.empty()) Fail(ioFileNotFound);
  // Only the low two bits choose the access: 66 & 3 gives 2, read-write. A result of 3 also opens
  // read-write.
  int mode = FileMode & 3;
  int flags = mode == fmOpenRead ? O_RDONLY : mode == fmOpenWrite ? O_WRONLY : O_RDWR;
  std::string path = SystemFileName(f.Name);
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) FailErrno();
  // Needed because open with O_RDONLY succeeds on a directory.
  if (S_ISDIR(st.st_mode)) Fail(ioAccessDenied);
  if (mode != fmOpenRead && !(st.st_mode & S_IWUSR)) Fail(ioAccessDenied);  // read-only file
  int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) FailErrno();
  f.Handle = fd;
  // A size of zero or less becomes 1, which keeps the divisions by RecordSize valid.
  f.RecordSize = recordSize > 0 ? recordSize : 1;
}

void Rewrite(UntypedFile& f, int recordSize) {
  if (!f.Assigned) Fail(ioFileNotAssigned);
  if (f.Handle >= 0) {
    ::close(f.Handle);
    f.Handle = -1;
  }
  // FileMode plays no part here; the descriptor is read-write, so what was written can be read
  // back after a Seek.
  int fd = ::open(SystemFileName(f.Name).c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) FailErrno();
  f.Handle = fd;
  f.RecordSize = recordSize > 0 ? recordSize : 1;
}

int64_t FileSize(UntypedFile& f) {
  CheckOpen(f);
  struct stat st {};
  if (::fstat(f.Handle, &st) != 0) FailErrno();
  // A trailing partial record is not counted: 300 bytes in records of 128 give 2.
  return static_cast<int64_t>(st.st_size) / f.RecordSize;
}

int64_t FilePos(UntypedFile& f) {
  CheckOpen(f);
  off_t pos = ::lseek(f.Handle, 0, SEEK_CUR);
  if (pos < 0) FailErrno();
  return static_cast<int64_t>(pos) / f.RecordSize;
}

void Seek(UntypedFile& f, int64_t record) {
  CheckOpen(f);
  if (record < 0 || ::lseek(f.Handle, static_cast<off_t>(record * f.RecordSize), SEEK_SET) < 0)
    Fail(131);  // negative seek
}

bool Eof(UntypedFile& f) {
  return FilePos(f) >= FileSize(f);
}

void BlockRead(UntypedFile& f, void* buffer, int32_t count, int32_t* actuallyRead) {
  CheckOpen(f);
  if (actuallyRead) *actuallyRead = 0;
  if (count <= 0) return;
  std::size_t want = static_cast<std::size_t>(count) * static_cast<std::size_t>(f.RecordSize), got = 0;
  auto* p = static_cast<char*>(buffer);
  // read may return less than asked, so the loop goes on until the request is filled or the file
  // ends.
  while (got < want) {
    ssize_t n = ::read(f.Handle, p + got, want - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EBADF) Fail(ioFileNotOpenForInput);
      FailErrno();
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  // With 128-byte records, 300 bytes got out of 384 wanted count as 2 records; the 44 extra bytes
  // are in the buffer and the file position has passed them.
  int32_t records = static_cast<int32_t>(got / static_cast<std::size_t>(f.RecordSize));
  if (actuallyRead)
    *actuallyRead = records;
  else if (records < count)
    Fail(ioReadBeyondEnd);
}

void BlockWrite(UntypedFile& f, const void* buffer, int32_t count, int32_t* actuallyWritten) {
  CheckOpen(f);
  if (actuallyWritten) *actuallyWritten = 0;
  if (count <= 0) return;
  std::size_t want = static_cast<std::size_t>(count) * static_cast<std::size_t>(f.RecordSize), done = 0;
  auto* p = static_cast<const char*>(buffer);
  while (done < want) {
    ssize_t n = ::write(f.Handle, p + done, want - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EBADF) Fail(ioFileNotOpenForOutput);
      FailErrno();
    }
    done += static_cast<std::size_t>(n);
  }
  if (actuallyWritten) *actuallyWritten = count;
}

void CloseFile(UntypedFile& f) {
  CheckOpen(f);
  int rc = ::close(f.Handle);
  // Cleared before the result is checked, so that the destructor cannot close the same descriptor
  // number again after a failure.
  f.Handle = -1;
  if (rc != 0 && errno != EINTR) FailErrno();
}

}  // namespace rtl
