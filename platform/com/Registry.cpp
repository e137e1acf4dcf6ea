// The registry file: REGEDIT4 parsing and writing, the cached snapshot, and the locked
// read-modify-write of UpdateRegistry.
#include "com/Registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <thread>

namespace com {

using rtl::AnsiString;

namespace {

const char* const kRoots[] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE", "HKEY_USERS",
                              "HKEY_CURRENT_CONFIG"};

bool IsRootName(const AnsiString& s) {
  for (const char* r : kRoots)
    if (rtl::SameText(s, r)) return true;
  return false;
}

[[noreturn]] void Corrupt(const std::string& file, int line, int column, const std::string& why) {
  throw ERegistryException(rtl::Utf8ToAnsi("Registry file " + file + ", line " + std::to_string(line) + ", column " +
                                           std::to_string(column) + ": " + why));
}

// Text that the file can hold: valid UTF-8 on one line.
void CheckText(std::string_view text, const char* what) {
  if (rtl::FindInvalidUtf8(text) != std::string_view::npos)
    throw ERegistryException(rtl::Utf8ToAnsi(std::string("The registry ") + what + " is not valid UTF-8 text"));
  if (text.find_first_of(std::string_view("\n\r\0", 3)) != std::string_view::npos)
    throw ERegistryException(std::string("The registry ") + what + " holds a line break or a NUL");
}

std::string Quote(const AnsiString& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\\' || c == '"') out.push_back('\\');
    out.push_back(c);
  }
  return out + "\"";
}

void SerializeKey(const RegistryKey& key, const std::string& path, std::string& out, bool header = true) {
  if (header) {
    out += "[" + path + "]\n";
    for (const auto& [name, value] : key.Values)
      out += (name.empty() ? std::string("@") : Quote(name)) + "=" + Quote(value) + "\n";
    out += "\n";
  }
  for (const auto& [_, sub] : key.Subkeys) SerializeKey(sub, path + "\\" + sub.Name, out);
}

}  // namespace

const AnsiString* RegistryKey::FindValue(const AnsiString& name) const {
  for (const auto& [n, v] : Values)
    if (rtl::SameText(n, name)) return &v;
  return nullptr;
}

RegistryTree::RegistryTree() {
  for (const char* r : kRoots) roots_[r].Name = r;
}

std::pair<AnsiString, std::vector<AnsiString>> RegistryTree::Split(const AnsiString& path) const {
  std::vector<AnsiString> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t bs = path.find('\\', start);
    AnsiString part = path.substr(start, bs == AnsiString::npos ? AnsiString::npos : bs - start);
    if (part.empty()) throw ERegistryException("Invalid registry key name \"" + path + "\"");
    parts.push_back(part);
    if (bs == AnsiString::npos) break;
    start = bs + 1;
  }
  AnsiString root = "HKEY_CLASSES_ROOT";
  if (IsRootName(parts.front())) {
    root = parts.front();
    parts.erase(parts.begin());
  }
  if (parts.size() > static_cast<std::size_t>(kMaxKeyDepth))
    throw ERegistryException(rtl::Format("Registry keys nest at most %d levels", kMaxKeyDepth));
  return {root, parts};
}

const RegistryKey* RegistryTree::Find(const AnsiString& path) const {
  auto [root, parts] = Split(path);
  const RegistryKey* k = &roots_.at(root);
  for (const AnsiString& p : parts) {
    auto it = k->Subkeys.find(p);
    if (it == k->Subkeys.end()) return nullptr;
    k = &it->second;
  }
  return k;
}

RegistryKey& RegistryTree::Create(const AnsiString& path) {
  CheckText(path, "key name");
  auto [root, parts] = Split(path);
  RegistryKey* k = &roots_.at(root);
  for (const AnsiString& p : parts) {
    auto [it, added] = k->Subkeys.try_emplace(p);
    if (added) it->second.Name = p;
    k = &it->second;
  }
  return *k;
}

bool RegistryTree::Delete(const AnsiString& path) {
  auto [root, parts] = Split(path);
  if (parts.empty()) throw ERegistryException("A root key cannot be deleted");
  RegistryKey* k = &roots_.at(root);
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    auto it = k->Subkeys.find(parts[i]);
    if (it == k->Subkeys.end()) return false;
    k = &it->second;
  }
  return k->Subkeys.erase(parts.back()) > 0;
}

void RegistryTree::SetValue(const AnsiString& path, const AnsiString& name, const AnsiString& value) {
  CheckText(name, "value name");
  CheckText(value, "value");
  RegistryKey& k = Create(path);
  for (auto& [n, v] : k.Values)
    if (rtl::SameText(n, name)) {
      v = value;
      return;
    }
  k.Values.emplace_back(name, value);
}

std::optional<AnsiString> RegistryTree::GetValue(const AnsiString& path, const AnsiString& name) const {
  const RegistryKey* k = Find(path);
  if (!k) return std::nullopt;
  if (const AnsiString* v = k->FindValue(name)) return *v;
  return std::nullopt;
}

bool RegistryTree::DeleteValue(const AnsiString& path, const AnsiString& name) {
  auto [root, parts] = Split(path);
  RegistryKey* k = &roots_.at(root);
  for (const AnsiString& p : parts) {
    auto it = k->Subkeys.find(p);
    if (it == k->Subkeys.end()) return false;
    k = &it->second;
  }
  for (auto it = k->Values.begin(); it != k->Values.end(); ++it)
    if (rtl::SameText(it->first, name)) {
      k->Values.erase(it);
      return true;
    }
  return false;
}

RegistryTree RegistryTree::Parse(std::string_view text, const std::string& file) {
  RegistryTree tree;
  if (std::size_t bad = rtl::FindInvalidUtf8(text); bad != std::string_view::npos) {
    std::size_t lineStart = text.rfind('\n', bad == 0 ? 0 : bad - 1);
    lineStart = lineStart == std::string_view::npos || bad == 0 ? 0 : lineStart + 1;
    Corrupt(file, 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(bad), '\n')),
            static_cast<int>(bad - lineStart) + 1, "the text is not valid UTF-8");
  }
  bool header = false;
  RegistryKey* current = nullptr;
  std::size_t pos = 0;
  int lineNo = 0;
  std::size_t lineOffset = 0;  // where the trimmed line starts in its line
  // A failure at byte `at` of the trimmed line.
  auto fail = [&](std::size_t at, const std::string& why) {
    Corrupt(file, lineNo, static_cast<int>(lineOffset + at) + 1, why);
  };
  while (pos < text.size()) {
    std::size_t nl = text.find('\n', pos);
    std::string_view line = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    pos = nl == std::string_view::npos ? text.size() : nl + 1;
    ++lineNo;
    lineOffset = 0;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (lineNo == 1 && line.substr(0, 3) == "\xEF\xBB\xBF") {
      line.remove_prefix(3);
      lineOffset = 3;
    }
    std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos || line[first] == ';') continue;
    line = line.substr(first);
    lineOffset += first;
    if (!header) {
      if (line != "REGEDIT4") fail(0, "expected the header \"REGEDIT4\"");
      header = true;
      continue;
    }
    if (line[0] == '[') {
      std::size_t close = line.rfind(']');
      if (close == std::string_view::npos || line.find_first_not_of(" \t", close + 1) != std::string_view::npos)
        fail(close == std::string_view::npos ? line.size() : close + 1, "a key line must end with ']'");
      std::string_view name = line.substr(1, close - 1);
      bool remove = !name.empty() && name[0] == '-';
      if (remove) name.remove_prefix(1);
      AnsiString path(name);
      auto slash = path.find('\\');
      const std::size_t nameAt = remove ? 2 : 1;
      if (!IsRootName(path.substr(0, slash))) fail(nameAt, "unknown root key in [" + std::string(name) + "]");
      if (std::count(path.begin(), path.end(), '\\') > kMaxKeyDepth)
        fail(nameAt, "the key is nested deeper than " + std::to_string(kMaxKeyDepth) + " levels");
      try {
        if (remove) {
          if (slash != AnsiString::npos) tree.Delete(path);
          current = nullptr;
        } else {
          current = &tree.Create(path);
        }
      } catch (const ERegistryException&) {
        fail(nameAt, "invalid key name [" + std::string(name) + "]");
      }
      continue;
    }
    if (!current) fail(0, "a value must follow a [key] line");
    // Name: @ or a quoted string.
    std::size_t i = 0;
    auto readQuoted = [&](std::string& out) {
      if (i >= line.size() || line[i] != '"') fail(i, "expected '\"'");
      ++i;
      while (true) {
        if (i >= line.size()) fail(i, "unterminated string");
        char c = line[i++];
        if (c == '"') return;
        if (c == '\\') {
          if (i >= line.size() || (line[i] != '\\' && line[i] != '"'))
            fail(i - 1, "invalid escape in string (only \\\\ and \\\" are allowed)");
          c = line[i++];
        }
        out.push_back(c);
      }
    };
    std::string name, value;
    if (line[0] == '@')
      i = 1;
    else
      readQuoted(name);
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size() || line[i] != '=') fail(i, "expected '=' after the value name");
    ++i;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i < line.size() && line[i] != '"') fail(i, "only string values are supported");
    readQuoted(value);
    if (std::size_t extra = line.find_first_not_of(" \t", i); extra != std::string_view::npos)
      fail(extra, "unexpected text after the value");
    AnsiString n = std::move(name), v = std::move(value);
    bool replaced = false;
    for (auto& [en, ev] : current->Values)
      if (rtl::SameText(en, n)) {
        ev = v;
        replaced = true;
      }
    if (!replaced) current->Values.emplace_back(n, v);
  }
  if (!header && lineNo > 0 && text.find_first_not_of(" \t\r\n") != std::string_view::npos)
    Corrupt(file, 1, 1, "expected the header \"REGEDIT4\"");
  return tree;
}

std::string RegistryTree::Serialize() const {
  std::string out = "REGEDIT4\n\n";
  for (const auto& [_, root] : roots_) SerializeKey(root, root.Name, out, !root.Values.empty());
  return out;
}

// ---- the file ---------------------------------------------------------------------------

std::string RegistryFileName() {
  if (const char* p = std::getenv("KW_REGISTRY"); p && *p) return p;
  std::string data;
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x)
    data = x;
  else if (const char* h = std::getenv("HOME"); h && *h)
    data = std::string(h) + "/.local/share";
  else
    data = ".";
  return data + "/kestrelworks/registry.reg";
}

namespace {

struct FileIdentity {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = -1;
  long mtimeSec = 0, mtimeNsec = 0;
  bool operator==(const FileIdentity&) const = default;
};

[[noreturn]] void Fail(const std::string& what, const std::string& file, int error) {
  throw ERegistryException(rtl::Utf8ToAnsi(what + " " + file + ": " + std::strerror(error)));
}

// Every registry write, in any process, bumps a counter in the lock file beside the registry
// (its first 8 bytes, mapped shared); edits by other programs (an editor) are seen by a thread
// that watches the file's directory with inotify. A reader whose tree was read at the current
// values of both uses it without touching the file: a memory read instead of system calls.
struct Cache {
  std::mutex lock;
  std::string name;
  FileIdentity id;
  std::shared_ptr<const RegistryTree> tree;
  // The lock file's counter, mapped; null when it could not be (the tree is revalidated then).
  const std::atomic<uint64_t>* shared = nullptr;
  uint64_t sharedSeen = 0;
  // Bumped by the watcher thread for every event in the watched directory.
  std::atomic<uint64_t> localGen{0};
  uint64_t localSeen = 0;
  int inotify = -1;
  std::atomic<int> watch{-1};  // -1: not watching (the tree is revalidated then)
  // Set by the watcher when a lock file came or went: the mapping and the watch may be stale.
  std::atomic<bool> refresh{false};
  bool watcherStarted = false;
};
Cache& TheCache() {
  static Cache* c = new Cache();  // never destroyed: modules read the registry during exit
  return *c;
}

static_assert(std::atomic<uint64_t>::is_always_lock_free, "the shared counter must work across processes");

// The counter in the first 8 bytes of `lockFd`'s file, mapped shared (null on failure). The
// file is extended to 8 bytes when it is shorter; an extension by another process at the same
// time writes the same zeros.
std::atomic<uint64_t>* MapCounter(int lockFd) {
  struct stat st {};
  if (::fstat(lockFd, &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  if (st.st_size < 8 && ::ftruncate(lockFd, 8) != 0) return nullptr;
  void* p = ::mmap(nullptr, 8, PROT_READ | PROT_WRITE, MAP_SHARED, lockFd, 0);
  return p == MAP_FAILED ? nullptr : static_cast<std::atomic<uint64_t>*>(p);
}

// Readers map the lock file only when a writer has made it: they create nothing.
void MapSharedCounter(Cache& c, const std::string& file) {
  if (c.shared) ::munmap(const_cast<std::atomic<uint64_t>*>(c.shared), 8);
  c.shared = nullptr;
  int fd = ::open((file + ".lock").c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return;
  c.shared = MapCounter(fd);
  ::close(fd);
}

void WatchLoop(Cache* c) {
  alignas(struct inotify_event) char buf[4096];
  for (;;) {
    ssize_t n = ::read(c->inotify, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      c->watch = -1;
      c->localGen.fetch_add(1);
      return;  // the descriptor broke: readers revalidate from now on
    }
    // A directory that was removed or moved takes its watch with it, and a lock file that came
    // or went leaves the mapped counter behind (a directory is emptied before it is removed):
    // readers map and watch again.
    for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(struct inotify_event)) <= n;) {
      const auto* e = reinterpret_cast<const struct inotify_event*>(buf + at);
      if (e->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_Q_OVERFLOW)) c->refresh = true;
      if ((e->mask & (IN_DELETE | IN_CREATE | IN_MOVED_FROM | IN_MOVED_TO)) && e->len) {
        std::string_view name(e->name);
        if (name.size() >= 5 && name.substr(name.size() - 5) == ".lock") c->refresh = true;
      }
      at += static_cast<ssize_t>(sizeof(struct inotify_event) + e->len);
    }
    c->localGen.fetch_add(1);
  }
}

// Watches the directory of `file` (not through a symbolic link: its target may live anywhere,
// and the tree is revalidated on every read instead).
void Watch(Cache& c, const std::string& file) {
  if (c.inotify < 0) c.inotify = ::inotify_init1(IN_CLOEXEC);
  if (c.inotify < 0) return;
  if (!c.watcherStarted) {
    try {
      std::thread(WatchLoop, &c).detach();
      c.watcherStarted = true;
    } catch (...) {
      return;
    }
  }
  int old = c.watch.exchange(-1);
  if (old >= 0) ::inotify_rm_watch(c.inotify, old);
  struct stat ls {};
  if (::lstat(file.c_str(), &ls) == 0 && S_ISLNK(ls.st_mode)) return;
  std::string dir = std::filesystem::path(file).parent_path().string();
  if (dir.empty()) dir = ".";
  c.watch = ::inotify_add_watch(c.inotify, dir.c_str(),
                                IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE | IN_DELETE | IN_ATTRIB |
                                    IN_MODIFY | IN_DELETE_SELF | IN_MOVE_SELF);
}

std::string ReadWholeFile(int fd, const std::string& file) {
  std::string data;
  char buf[65536];
  while (true) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail("Cannot read the registry file", file, errno);
    }
    if (n == 0) break;
    data.append(buf, static_cast<std::size_t>(n));
  }
  return data;
}

// The current tree of the named file. The open never waits: a FIFO or a device in the file's
// place is refused at once.
std::shared_ptr<const RegistryTree> LoadFromDisk(Cache& c, const std::string& file) {
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    if (errno == ENOENT) return std::make_shared<RegistryTree>();
    Fail("Cannot open the registry file", file, errno);
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) Fail("Cannot read the registry file", file, errno);
  if (!S_ISREG(st.st_mode)) {
    std::lock_guard<std::mutex> lock(c.lock);
    if (c.name == file) c.tree.reset();
    throw ERegistryException(rtl::Utf8ToAnsi("The registry file " + file + " is not a regular file"));
  }
  FileIdentity id{st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
  {
    std::lock_guard<std::mutex> lock(c.lock);
    if (c.tree && c.name == file && c.id == id) return c.tree;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::shared_ptr<const RegistryTree> tree;
  try {
    tree = std::make_shared<const RegistryTree>(RegistryTree::Parse(ReadWholeFile(fd, file), file));
  } catch (...) {
    std::lock_guard<std::mutex> lock(c.lock);
    if (c.name == file) c.tree.reset();  // the file on disk is no longer the cached one
    throw;
  }
  std::lock_guard<std::mutex> lock(c.lock);
  if (c.name == file) {
    c.id = id;
    c.tree = tree;
  }
  return tree;
}

// The tree of `file`: the cached one while nothing can have changed, else read again (through
// LoadFromDisk, which keeps the cached tree when the file is still the same file).
std::shared_ptr<const RegistryTree> Load(const std::string& file) {
  Cache& c = TheCache();
  {
    std::lock_guard<std::mutex> lock(c.lock);
    if (c.name != file) {
      c.name = file;
      c.tree.reset();
      Watch(c, file);
      MapSharedCounter(c, file);
    } else if (bool refresh = c.refresh.exchange(false); refresh || c.watch < 0 || !c.shared) {
      if (refresh || c.watch < 0) Watch(c, file);  // the directory may exist (again) by now
      if (refresh || !c.shared) MapSharedCounter(c, file);
    } else if (c.tree && c.shared->load(std::memory_order_acquire) == c.sharedSeen &&
               c.localGen.load(std::memory_order_acquire) == c.localSeen) {
      return c.tree;
    }
    // Taken before the file is read: a change during the read shows next time.
    c.sharedSeen = c.shared ? c.shared->load(std::memory_order_acquire) : 0;
    c.localSeen = c.localGen.load(std::memory_order_acquire);
  }
  try {
    return LoadFromDisk(c, file);
  } catch (...) {
    std::lock_guard<std::mutex> lock(c.lock);
    c.tree.reset();
    throw;
  }
}

void WriteAll(int fd, const std::string& data, const std::string& file) {
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail("Cannot write the registry file", file, errno);
    }
    done += static_cast<std::size_t>(n);
  }
}

std::atomic<unsigned> gTempCounter{0};

// The file a rewrite replaces: the target of a symbolic link (the link stays), else the name.
std::string RewriteTarget(const std::string& file) {
  std::error_code ec;
  if (!std::filesystem::is_symlink(file, ec)) return file;
  std::filesystem::path target = std::filesystem::weakly_canonical(file, ec);
  if (ec) Fail("Cannot follow the registry link", file, ec.value());
  return target.string();
}

// Temporary files of writers that died before renaming them. Writers create them only while
// holding the lock, which the caller holds now: every one found is stale.
void RemoveStaleTemporaries(const std::string& target) {
  std::filesystem::path p(target);
  std::filesystem::path dir = p.parent_path().empty() ? std::filesystem::path(".") : p.parent_path();
  const std::string prefix = p.filename().string() + ".tmp.";
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.compare(0, prefix.size(), prefix) == 0) std::filesystem::remove(it->path(), ec);
  }
}

}  // namespace

std::shared_ptr<const RegistryTree> ReadRegistry() {
  return Load(RegistryFileName());
}

namespace {
// After a write: every reader, here and in other processes, reads the file again.
void AnnounceWrite(int lockFd) {
  if (std::atomic<uint64_t>* counter = MapCounter(lockFd)) {
    counter->fetch_add(1, std::memory_order_release);
    ::munmap(counter, 8);
  }
  Cache& c = TheCache();
  c.localGen.fetch_add(1, std::memory_order_release);
}
}  // namespace

void UpdateRegistry(const std::function<void(RegistryTree&)>& change) {
  const std::string file = RegistryFileName();
  std::filesystem::path dir = std::filesystem::path(file).parent_path();
  std::error_code ec;
  if (!dir.empty()) std::filesystem::create_directories(dir, ec);
  const std::string lockName = file + ".lock";
  int lockFd = ::open(lockName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0644);
  if (lockFd < 0) Fail("Cannot open the registry lock", lockName, errno);
  struct Unlock {
    int fd;
    ~Unlock() { ::close(fd); }  // closing releases the flock
  } unlock{lockFd};
  while (::flock(lockFd, LOCK_EX) != 0)
    if (errno != EINTR) Fail("Cannot lock the registry file", lockName, errno);

  const std::string target = RewriteTarget(file);
  RemoveStaleTemporaries(target);
  RegistryTree tree = *LoadFromDisk(TheCache(), file);
  change(tree);
  const std::string text = tree.Serialize();

  // The new file takes the old one's permissions (and owner, where allowed).
  mode_t mode = 0644;
  struct stat old {};
  bool existed = ::stat(target.c_str(), &old) == 0;
  if (existed) mode = old.st_mode & 07777;
  const std::string temp =
      target + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(gTempCounter.fetch_add(1));
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) Fail("Cannot create", temp, errno);
  try {
    if (existed && ::fchown(fd, old.st_uid, old.st_gid) != 0) {
      // Another owner's file keeps ours; the permissions below still follow the old file.
    }
    if (::fchmod(fd, mode) != 0) Fail("Cannot write", temp, errno);
    WriteAll(fd, text, temp);
    if (::fsync(fd) != 0) Fail("Cannot write", temp, errno);
  } catch (...) {
    ::close(fd);
    ::unlink(temp.c_str());
    throw;
  }
  ::close(fd);
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    int e = errno;
    ::unlink(temp.c_str());
    Fail("Cannot replace the registry file", target, e);
  }
  AnnounceWrite(lockFd);
}

void RegCreateKey(const AnsiString& path) {
  UpdateRegistry([&](RegistryTree& t) { t.Create(path); });
}

bool RegDeleteKey(const AnsiString& path) {
  bool deleted = false;
  if (!ReadRegistry()->Find(path)) return false;
  UpdateRegistry([&](RegistryTree& t) { deleted = t.Delete(path); });
  return deleted;
}

bool RegKeyExists(const AnsiString& path) {
  return ReadRegistry()->Find(path) != nullptr;
}

void RegSetValue(const AnsiString& path, const AnsiString& name, const AnsiString& value) {
  UpdateRegistry([&](RegistryTree& t) { t.SetValue(path, name, value); });
}

std::optional<AnsiString> RegGetValue(const AnsiString& path, const AnsiString& name) {
  return ReadRegistry()->GetValue(path, name);
}

bool RegDeleteValue(const AnsiString& path, const AnsiString& name) {
  bool deleted = false;
  UpdateRegistry([&](RegistryTree& t) { deleted = t.DeleteValue(path, name); });
  return deleted;
}

std::vector<AnsiString> RegEnumKeys(const AnsiString& path) {
  std::vector<AnsiString> out;
  auto tree = ReadRegistry();
  if (const RegistryKey* k = tree->Find(path))
    for (const auto& [_, sub] : k->Subkeys) out.push_back(sub.Name);
  return out;
}

std::vector<AnsiString> RegEnumValues(const AnsiString& path) {
  std::vector<AnsiString> out;
  auto tree = ReadRegistry();
  if (const RegistryKey* k = tree->Find(path))
    for (const auto& [name, _] : k->Values) out.push_back(name);
  return out;
}

}  // namespace com
