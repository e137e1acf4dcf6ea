// The current drive's root: KW_DRIVE_ROOT, or the mount point of the current directory.
//
// The mount table is read once and kept; /proc/self/mountinfo signals POLLPRI when the table
// changes, so each lookup costs a poll and a getcwd, and the table is read again only after a
// mount or unmount.
#include "rtl/Drives.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>

#include "rtl/Files.h"
#include "rtl/SysUtils.h"

namespace rtl {

namespace {

// mountinfo writes blanks, tabs, newlines and backslashes in names as \ooo.
std::string DecodeMountField(std::string_view field) {
  std::string out;
  out.reserve(field.size());
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3' && field[i + 2] >= '0' &&
        field[i + 2] <= '7' && field[i + 3] >= '0' && field[i + 3] <= '7') {
      out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}

// True when `folder` is `path` or one of its parent folders.
bool Contains(std::string_view folder, std::string_view path) {
  if (folder == "/") return !path.empty() && path[0] == '/';
  if (path.size() < folder.size() || path.compare(0, folder.size(), folder) != 0) return false;
  return path.size() == folder.size() || path[folder.size()] == '/';
}

struct MountTable {
  std::mutex lock;
  int fd = -1;
  std::string text;
  bool loaded = false;
  std::string lastDirectory, lastRoot;

  // Reads the table again when it is not loaded yet or the kernel says it changed.
  void Refresh() {
    if (fd < 0) fd = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    if (loaded) {
      pollfd p{fd, POLLPRI, 0};
      if (::poll(&p, 1, 0) <= 0 || !(p.revents & (POLLPRI | POLLERR))) return;
    }
    std::string fresh;
    char buf[8192];
    ::lseek(fd, 0, SEEK_SET);
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) != 0;) {
      if (n < 0) {
        if (errno == EINTR) continue;
        return;
      }
      fresh.append(buf, static_cast<std::size_t>(n));
    }
    text = std::move(fresh);
    loaded = true;
    lastDirectory.clear();
  }
};

MountTable& Mounts() {
  static MountTable* table = new MountTable;  // kept to the end: lookups may run at exit
  return *table;
}

std::string CurrentDirectory() {
  std::string buf(256, '\0');
  for (;;) {
    if (::getcwd(buf.data(), buf.size())) return buf.c_str();
    if (errno != ERANGE) throw EInOutError(InOutErrorText(ioPathNotFound), ioPathNotFound);
    buf.resize(buf.size() * 2);
  }
}

}  // namespace

std::string MountPointOf(std::string_view mountinfo, std::string_view path) {
  std::string best = "/";
  std::size_t bestLength = 0;
  while (!mountinfo.empty()) {
    std::size_t end = mountinfo.find('\n');
    std::string_view line = mountinfo.substr(0, end);
    mountinfo = end == std::string_view::npos ? std::string_view() : mountinfo.substr(end + 1);
    // Fields: id, parent id, major:minor, root, mount point, …
    std::string_view rest = line;
    for (int i = 0; i < 4 && !rest.empty(); ++i) {
      std::size_t blank = rest.find(' ');
      rest = blank == std::string_view::npos ? std::string_view() : rest.substr(blank + 1);
    }
    std::string point = DecodeMountField(rest.substr(0, rest.find(' ')));
    if (point.empty() || point[0] != '/' || !Contains(point, path)) continue;
    if (point.size() >= bestLength) {
      best = point;
      bestLength = point.size();
    }
  }
  return best;
}

std::string CurrentDriveRoot() {
  if (const char* root = std::getenv("KW_DRIVE_ROOT"); root && *root) {
    std::string r = root;
    while (r.size() > 1 && r.back() == '/') r.pop_back();
    return r;
  }
  std::string cwd = CurrentDirectory();
  MountTable& m = Mounts();
  std::lock_guard<std::mutex> guard(m.lock);
  m.Refresh();
  if (m.loaded && cwd == m.lastDirectory) return m.lastRoot;
  std::string root = m.loaded ? MountPointOf(m.text, cwd) : std::string("/");
  m.lastDirectory = cwd;
  m.lastRoot = root;
  return root;
}

bool IsDriveRelative(std::string_view name) {
  return name.size() >= 2 && name[0] == '\\' && name[1] != '\\';
}

std::string DriveRelativePath(const AnsiString& name) {
  std::string root = CurrentDriveRoot();
  std::string rest = AnsiToUtf8(name);
  for (char& c : rest)
    if (c == '\\') c = '/';
  return root == "/" ? rest : root + rest;
}

}  // namespace rtl
