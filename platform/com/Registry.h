// The registry: HKEY_CLASSES_ROOT and the other root keys, kept in one text file in REGEDIT4
// format. The file is named by KW_REGISTRY, by default $XDG_DATA_HOME/kestrelworks/registry.reg
// ($XDG_DATA_HOME defaulting to ~/.local/share).
//
// File format:
//
//   REGEDIT4
//
//   [HKEY_CLASSES_ROOT\CLSID\{04358C48-9CDD-11D3-924B-00C0DF803B5F}]
//   @="Estadistica Object"
//   "ThreadingModel"="Apartment"
//
// Each key is a section "[full\path]" followed by its string values, `@` naming the default
// value; inside quotes `\\` stands for a backslash and `\"` for a quote. Lines starting with
// ';' are comments. Only string values exist; a root key may hold values too. The registry is
// UTF-8 end to end: on disk, in memory and through this interface, so that it keeps exactly the
// text other programs stored, and module paths are Linux paths unchanged. A file that is not
// valid UTF-8 is refused with the line; a name or value that is not valid UTF-8, or holds a
// line break or a NUL, cannot be stored and raises ERegistryException. Keys nest at most 512
// levels below their root, as on the platform. Key and value names compare without ASCII case;
// the spelling first used is kept.
//
// Every change is one read-modify-write of the whole file under an exclusive lock (flock on
// "<file>.lock"), written to a temporary file and renamed over the old one: concurrent writers in
// several processes lose nothing, and readers, which take no lock, never see half a file. A file
// that does not parse is reported with ERegistryException naming the file and line, and is
// never overwritten. The file must be a regular file (a symbolic link to one is followed, and the
// link stays); a rewrite keeps its permissions; temporary files that a killed writer left behind
// are removed by the next writer.
//
// Paths are "ROOT\sub\key"; a path whose first part is not a root key name (HKEY_CLASSES_ROOT,
// HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS, HKEY_CURRENT_CONFIG) lies under
// HKEY_CLASSES_ROOT. Intermediate keys are created as needed.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "rtl/AnsiString.h"
#include "rtl/SysUtils.h"

namespace com {

using Exception = rtl::Exception;
KW_DECLARE_EXCEPTION(ERegistryException, Exception);

struct CaseInsensitiveLess {
  bool operator()(const rtl::AnsiString& a, const rtl::AnsiString& b) const { return rtl::CompareText(a, b) < 0; }
};

// One key: its values in the order they were set and its subkeys.
// Text here is UTF-8 (rtl::AnsiString is only the string type).
struct RegistryKey {
  rtl::AnsiString Name;                                             // as first spelled
  std::vector<std::pair<rtl::AnsiString, rtl::AnsiString>> Values;  // "" is the default value
  std::map<rtl::AnsiString, RegistryKey, CaseInsensitiveLess> Subkeys;

  const rtl::AnsiString* FindValue(const rtl::AnsiString& name) const;
};

// The deepest nesting of keys below a root.
inline constexpr int kMaxKeyDepth = 512;

// An in-memory copy of the whole registry.
class RegistryTree {
 public:
  RegistryTree();

  // The key at the path, or nullptr.
  const RegistryKey* Find(const rtl::AnsiString& path) const;
  // The key at the path, created with any missing parents.
  RegistryKey& Create(const rtl::AnsiString& path);
  // Deletes the key with all its subkeys; false when there was none. A root cannot be deleted.
  bool Delete(const rtl::AnsiString& path);
  void SetValue(const rtl::AnsiString& path, const rtl::AnsiString& name, const rtl::AnsiString& value);
  std::optional<rtl::AnsiString> GetValue(const rtl::AnsiString& path, const rtl::AnsiString& name) const;
  bool DeleteValue(const rtl::AnsiString& path, const rtl::AnsiString& name);

  // Parses REGEDIT4 text (UTF-8); raises ERegistryException "<file>, line N: <reason>".
  static RegistryTree Parse(std::string_view utf8Text, const std::string& fileName);
  // The REGEDIT4 text (UTF-8): every key below the roots, depth first, subkeys in name order.
  std::string Serialize() const;

 private:
  std::map<rtl::AnsiString, RegistryKey, CaseInsensitiveLess> roots_;
  // The root key and the remaining parts of a path; raises on an empty part.
  std::pair<rtl::AnsiString, std::vector<rtl::AnsiString>> Split(const rtl::AnsiString& path) const;
};

// The registry file's path (UTF-8), from KW_REGISTRY or the default.
std::string RegistryFileName();

// The registry as it is on disk now (an empty registry when the file does not exist). The
// parsed file is cached while the file stays the same: the file's directory is watched (inotify),
// so an unchanged registry costs one non-blocking read, and the same tree object comes back.
// Raises ERegistryException when the file cannot be read or parsed.
std::shared_ptr<const RegistryTree> ReadRegistry();

// Applies `change` to the current registry and writes the result, atomically and under the
// file lock. Nothing is written when `change` or the parse of the current file raises. Raises
// ERegistryException when the file cannot be locked, read, parsed or written.
void UpdateRegistry(const std::function<void(RegistryTree&)>& change);

// Single operations, each one UpdateRegistry (writers) or one ReadRegistry (readers).
void RegCreateKey(const rtl::AnsiString& path);
bool RegDeleteKey(const rtl::AnsiString& path);  // recursive; false when there was none
bool RegKeyExists(const rtl::AnsiString& path);
void RegSetValue(const rtl::AnsiString& path, const rtl::AnsiString& name, const rtl::AnsiString& value);
std::optional<rtl::AnsiString> RegGetValue(const rtl::AnsiString& path, const rtl::AnsiString& name);
bool RegDeleteValue(const rtl::AnsiString& path, const rtl::AnsiString& name);
// Subkey names in name order; value names in the order they were set. Empty for a missing key.
std::vector<rtl::AnsiString> RegEnumKeys(const rtl::AnsiString& path);
std::vector<rtl::AnsiString> RegEnumValues(const rtl::AnsiString& path);

}  // namespace com
