// The registry file: REGEDIT4 parsing and writing, the cached snapshot, and the locked
// read-modify-write of UpdateRegistry.
#include "com/Registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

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

const char* const kRoots[] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE",
                              "HKEY_USERS", "HKEY_CURRENT_CONFIG"};

bool IsRootName(const AnsiString& s) {
  for (const char* r : kRoots)
    if (rtl::SameText(s, r)) return true;
  return false;
}

// Strict UTF-8 validation; a file in another encoding is reported rather than mangled.
bool ValidUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = s[i];
    int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
    if (extra < 0 || (extra == 1 && c < 0xC2) || i + extra >= s.size() + (extra == 0 ? 1 : 0)) return false;
    for (int k = 1; k <= extra; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += extra + 1;
  }
  return true;
}

[[noreturn]] void Corrupt(const std::string& file, int line, const std::string& why) {
  throw ERegistryException(rtl::Utf8ToAnsi("Registry file " + file + ", line " + std::to_string(line) + ": " + why));
}

std::string Quote(const AnsiString& ansi) {
  std::string out = "\"";
  for (char c : rtl::AnsiToUtf8(ansi)) {
    if (c == '\\' || c == '"') out.push_back('\\');
    out.push_back(c);
  }
  return out + "\"";
}

void SerializeKey(const RegistryKey& key, const std::string& path, std::string& out) {
  out += "[" + path + "]\n";
  for (const auto& [name, value] : key.Values)
    out += (name.empty() ? std::string("@") : Quote(name)) + "=" + Quote(value) + "\n";
  out += "\n";
  for (const auto& [_, sub] : key.Subkeys) SerializeKey(sub, path + "\\" + rtl::AnsiToUtf8(sub.Name), out);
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
  if (!ValidUtf8(text)) Corrupt(file, 1, "the file is not UTF-8 text");
  bool header = false;
  RegistryKey* current = nullptr;
  std::size_t pos = 0;
  int lineNo = 0;
  while (pos < text.size()) {
    std::size_t nl = text.find('\n', pos);
    std::string_view line = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    pos = nl == std::string_view::npos ? text.size() : nl + 1;
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (lineNo == 1 && line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
    std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos || line[first] == ';') continue;
    line = line.substr(first);
    if (!header) {
      if (line != "REGEDIT4") Corrupt(file, lineNo, "expected the header \"REGEDIT4\"");
      header = true;
      continue;
    }
    if (line[0] == '[') {
      std::size_t close = line.rfind(']');
      if (close == std::string_view::npos || line.find_first_not_of(" \t", close + 1) != std::string_view::npos)
        Corrupt(file, lineNo, "a key line must end with ']'");
      std::string_view name = line.substr(1, close - 1);
      bool remove = !name.empty() && name[0] == '-';
      if (remove) name.remove_prefix(1);
      AnsiString path = rtl::Utf8ToAnsi(name);
      auto slash = path.find('\\');
      if (!IsRootName(path.substr(0, slash))) Corrupt(file, lineNo, "unknown root key in [" + std::string(name) + "]");
      try {
        if (remove) {
          if (slash != AnsiString::npos) tree.Delete(path);
          current = nullptr;
        } else {
          current = &tree.Create(path);
        }
      } catch (const ERegistryException&) {
        Corrupt(file, lineNo, "invalid key name [" + std::string(name) + "]");
      }
      continue;
    }
    if (!current) Corrupt(file, lineNo, "a value must follow a [key] line");
    // Name: @ or a quoted string.
    std::size_t i = 0;
    auto readQuoted = [&](std::string& out) {
      if (i >= line.size() || line[i] != '"') Corrupt(file, lineNo, "expected '\"'");
      ++i;
      while (true) {
        if (i >= line.size()) Corrupt(file, lineNo, "unterminated string");
        char c = line[i++];
        if (c == '"') return;
        if (c == '\\') {
          if (i >= line.size() || (line[i] != '\\' && line[i] != '"'))
            Corrupt(file, lineNo, "invalid escape in string (only \\\\ and \\\" are allowed)");
          c = line[i++];
        }
        out.push_back(c);
      }
    };
    std::string name, value;
    if (line[0] == '@') i = 1;
    else readQuoted(name);
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size() || line[i] != '=') Corrupt(file, lineNo, "expected '=' after the value name");
    ++i;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i < line.size() && line[i] != '"') Corrupt(file, lineNo, "only string values are supported");
    readQuoted(value);
    if (line.find_first_not_of(" \t", i) != std::string_view::npos) Corrupt(file, lineNo, "unexpected text after the value");
    AnsiString n = rtl::Utf8ToAnsi(name), v = rtl::Utf8ToAnsi(value);
    bool replaced = false;
    for (auto& [en, ev] : current->Values)
      if (rtl::SameText(en, n)) {
        ev = v;
        replaced = true;
      }
    if (!replaced) current->Values.emplace_back(n, v);
  }
  if (!header && lineNo > 0 && text.find_first_not_of(" \t\r\n") != std::string_view::npos)
    Corrupt(file, 1, "expected the header \"REGEDIT4\"");
  return tree;
}

std::string RegistryTree::Serialize() const {
  std::string out = "REGEDIT4\n\n";
  for (const auto& [_, root] : roots_)
    for (const auto& [__, sub] : root.Subkeys) SerializeKey(sub, root.Name + "\\" + rtl::AnsiToUtf8(sub.Name), out);
  return out;
}

// ---- the file ---------------------------------------------------------------------------

std::string RegistryFileName() {
  if (const char* p = std::getenv("KW_REGISTRY"); p && *p) return p;
  std::string data;
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) data = x;
  else if (const char* h = std::getenv("HOME"); h && *h) data = std::string(h) + "/.local/share";
  else data = ".";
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

std::mutex gCacheLock;
std::string gCachedName;
FileIdentity gCachedId;
std::shared_ptr<const RegistryTree> gCachedTree;

std::string ReadWholeFile(int fd, const std::string& file) {
  std::string data;
  char buf[65536];
  while (true) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw ERegistryException(rtl::Utf8ToAnsi("Cannot read the registry file " + file + ": " + std::strerror(errno)));
    }
    if (n == 0) break;
    data.append(buf, static_cast<std::size_t>(n));
  }
  return data;
}

// The current tree of the named file, through the cache.
std::shared_ptr<const RegistryTree> Load(const std::string& file) {
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return std::make_shared<RegistryTree>();
    throw ERegistryException(rtl::Utf8ToAnsi("Cannot open the registry file " + file + ": " + std::strerror(errno)));
  }
  struct stat st {};
  ::fstat(fd, &st);
  FileIdentity id{st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
  {
    std::lock_guard<std::mutex> lock(gCacheLock);
    if (gCachedTree && gCachedName == file && gCachedId == id) {
      ::close(fd);
      return gCachedTree;
    }
  }
  std::string text;
  try {
    text = ReadWholeFile(fd, file);
  } catch (...) {
    ::close(fd);
    throw;
  }
  ::close(fd);
  auto tree = std::make_shared<const RegistryTree>(RegistryTree::Parse(text, file));
  std::lock_guard<std::mutex> lock(gCacheLock);
  gCachedName = file;
  gCachedId = id;
  gCachedTree = tree;
  return tree;
}

void WriteAll(int fd, const std::string& data, const std::string& file) {
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw ERegistryException(rtl::Utf8ToAnsi("Cannot write the registry file " + file + ": " + std::strerror(errno)));
    }
    done += static_cast<std::size_t>(n);
  }
}

std::atomic<unsigned> gTempCounter{0};

}  // namespace

std::shared_ptr<const RegistryTree> ReadRegistry() { return Load(RegistryFileName()); }

void UpdateRegistry(const std::function<void(RegistryTree&)>& change) {
  const std::string file = RegistryFileName();
  std::filesystem::path dir = std::filesystem::path(file).parent_path();
  std::error_code ec;
  if (!dir.empty()) std::filesystem::create_directories(dir, ec);
  const std::string lockName = file + ".lock";
  int lockFd = ::open(lockName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (lockFd < 0)
    throw ERegistryException(rtl::Utf8ToAnsi("Cannot open the registry lock " + lockName + ": " + std::strerror(errno)));
  struct Unlock {
    int fd;
    ~Unlock() { ::close(fd); }  // closing releases the flock
  } unlock{lockFd};
  while (::flock(lockFd, LOCK_EX) != 0)
    if (errno != EINTR)
      throw ERegistryException(rtl::Utf8ToAnsi("Cannot lock the registry file " + lockName + ": " + std::strerror(errno)));

  RegistryTree tree = *Load(file);
  change(tree);
  const std::string text = tree.Serialize();

  const std::string temp = file + ".tmp." + std::to_string(::getpid()) + "." +
                           std::to_string(gTempCounter.fetch_add(1));
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0)
    throw ERegistryException(rtl::Utf8ToAnsi("Cannot create " + temp + ": " + std::strerror(errno)));
  try {
    WriteAll(fd, text, temp);
    if (::fsync(fd) != 0)
      throw ERegistryException(rtl::Utf8ToAnsi("Cannot write " + temp + ": " + std::strerror(errno)));
  } catch (...) {
    ::close(fd);
    ::unlink(temp.c_str());
    throw;
  }
  ::close(fd);
  if (::rename(temp.c_str(), file.c_str()) != 0) {
    int e = errno;
    ::unlink(temp.c_str());
    throw ERegistryException(rtl::Utf8ToAnsi("Cannot replace the registry file " + file + ": " + std::strerror(e)));
  }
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

bool RegKeyExists(const AnsiString& path) { return ReadRegistry()->Find(path) != nullptr; }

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
