// See SaveFile.h. Replacing the target by renaming a temporary file over it would be simpler, but
// it would make a regular file of a device node or a pipe, replace a link instead of its target,
// lose the target's mode and owner and split it from its other hard links; so an existing target
// is rewritten in place, and only once the new content exists in full and its room is reserved.
#include "mci/SaveFile.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <vector>

namespace mci {

namespace {

// Follows `path` through its symbolic links (a relative link from the folder that holds it) to
// the name a write reaches; a dangling link yields the name it points to. False when the links
// loop or one cannot be read.
bool FollowLinks(std::string& path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return true;  // not there (yet): the save creates it
    if (!S_ISLNK(st.st_mode)) return true;
    std::error_code ec;
    std::filesystem::path target = std::filesystem::read_symlink(path, ec);
    if (ec) return false;
    path = target.is_absolute() ? target.string() : (std::filesystem::path(path).parent_path() / target).string();
  }
  return false;
}

// The temporary file: removed when it goes out of scope.
class Temporary {
 public:
  explicit Temporary(const std::string& target) {
    static std::atomic<unsigned> serial{0};
    path_ = target + ".kwtmp" + std::to_string(::getpid()) + "_" + std::to_string(serial++);
  }
  ~Temporary() {
    if (fd_ >= 0) ::close(fd_);
    if (created_) ::unlink(path_.c_str());
  }
  Temporary(const Temporary&) = delete;
  Temporary& operator=(const Temporary&) = delete;

  // Creates it exclusively with `mode` (less the umask). False when it cannot be created.
  bool Create(mode_t mode) {
    fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    created_ = fd_ >= 0;
    return created_;
  }
  int Fd() const { return fd_; }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  int fd_ = -1;
  bool created_ = false;
};

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int Get() const { return fd_; }

 private:
  int fd_;
};

// Copies `size` bytes from `from` to `to`, both from offset 0. False on any failure.
bool CopyContent(int from, int to, off_t size) {
  std::vector<char> buffer(1 << 16);
  for (off_t at = 0; at < size;) {
    const ssize_t got = ::pread(from, buffer.data(), buffer.size(), at);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = ::pwrite(to, buffer.data() + done, size_t(got - done), at + done);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) return false;
      done += put;
    }
    at += got;
  }
  return true;
}

// Rewrites the regular file at `target` in place with the temporary file's content.
MCIERROR RewriteInPlace(const std::string& target, int content) {
  // Non-blocking, so that a pipe put there meanwhile does not hold the open; it is refused below.
  Descriptor out(::open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (out.Get() < 0) return errno == ELOOP ? MCIERR_FILE_WRITE : MCIERR_FILE_NOT_SAVED;
  struct stat st {
  }, source{};
  if (::fstat(out.Get(), &st) != 0 || ::fstat(content, &source) != 0) return MCIERR_FILE_NOT_SAVED;
  if (!S_ISREG(st.st_mode)) return MCIERR_FILE_WRITE;
  const int flags = ::fcntl(out.Get(), F_GETFL);
  if (flags < 0 || ::fcntl(out.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return MCIERR_FILE_NOT_SAVED;
  // Reserve the room first (keeping the size), so that a full disk fails before a byte changes.
  if (source.st_size > 0 && ::fallocate(out.Get(), FALLOC_FL_KEEP_SIZE, 0, source.st_size) != 0 &&
      errno != EOPNOTSUPP && errno != ENOSYS)
    return MCIERR_FILE_NOT_SAVED;
  if (!CopyContent(content, out.Get(), source.st_size)) return MCIERR_FILE_NOT_SAVED;
  if (::ftruncate(out.Get(), source.st_size) != 0 || ::fsync(out.Get()) != 0) return MCIERR_FILE_NOT_SAVED;
  return 0;
}

}  // namespace

MCIERROR SaveFile(const std::string& path, const ContentWriter& write) {
  std::string target = path;
  if (!FollowLinks(target)) return MCIERR_FILE_WRITE;
  struct stat st {};
  bool exists = ::lstat(target.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) return MCIERR_FILE_WRITE;

  // An existing file may be private: its new content is kept private until it is in place.
  Temporary temporary(target);
  if (!temporary.Create(exists ? 0600 : 0666)) return MCIERR_FILE_NOT_SAVED;
  if (!write(temporary.Fd()) || ::fsync(temporary.Fd()) != 0) return MCIERR_FILE_NOT_SAVED;

  if (!exists) {
    // A new name for the finished file; it never replaces what another writer put there meanwhile.
    if (::link(temporary.Path().c_str(), target.c_str()) == 0) return 0;
    // Filesystems without hard links: the same, by a rename that does not replace.
    if (errno != EEXIST &&
        ::renameat2(AT_FDCWD, temporary.Path().c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
      return 0;
    if (errno != EEXIST) return MCIERR_FILE_NOT_SAVED;
    if (::lstat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return MCIERR_FILE_WRITE;
  }
  return RewriteInPlace(target, temporary.Fd());
}

}  // namespace mci
