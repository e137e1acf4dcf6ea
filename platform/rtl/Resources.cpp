// Module handles over the dynamic loader, and the lookup of embedded resource tables.
#include "rtl/Resources.h"

#include <dlfcn.h>
#include <link.h>

#include <unistd.h>

#include <cstdlib>
#include <map>
#include <mutex>

#include "rtl/SysUtils.h"

namespace rtl {

namespace {

// Names a module by its load address and translates that address back into a loader handle
// whenever a symbol is needed. A resource lookup goes from the address through the loader's list
// to a short-lived handle, from there to the module's exported table, and then through its
// entries, asking the localized module first. Two maps under one lock hold the state: the
// libraries opened here with their counts, and the localized module serving each registered one.
// Registering fills the second map through LoadLibrary, and unregistering gives the reference back
// through FreeLibrary.
void* OpenLoaded(HMODULE module);

// Guards both maps below. It is not recursive, so RegisterModule takes it only after LoadLibrary
// has returned, and UnregisterModule drops it before calling FreeLibrary.
std::mutex gLock;
// Handles of libraries we opened, by module base, with their open count.
std::map<HMODULE, std::pair<void*, int>>& OpenLibraries() {
  static std::map<HMODULE, std::pair<void*, int>> m;
  return m;
}
// Localized resource modules by the module they serve.
std::map<HMODULE, HMODULE>& ResourceModules() {
  static std::map<HMODULE, HMODULE> m;
  return m;
}
// Kept per thread, so a failure elsewhere cannot replace the reason a caller is about to read. A
// successful load does not clear it.
thread_local std::string tLastError;

// The module's own resource table: the exported table whose definition lies in that module.
const KwResourceTable* TableOf(HMODULE module) {
  if (!module) return nullptr;
  void* h = OpenLoaded(module);
  if (!h) return nullptr;
  void* sym = dlsym(h, "KwModuleResources");
  // Gives back only the reference OpenLoaded took; the one that already kept the module loaded
  // keeps sym valid.
  dlclose(h);
  // dlsym also searches the module's dependencies, so a module without a table would otherwise
  // answer with another module's resources.
  if (!sym || ModuleOfAddress(sym) != module) return nullptr;
  return reinterpret_cast<const KwResourceTable* (*)()>(sym)();
}

// Entries are tried in table order, so the first of two duplicates wins. An entry with a null Type
// is skipped; one with a Type must have a Name too.
ResourceData FindIn(HMODULE module, std::string_view type, std::string_view name) {
  const KwResourceTable* t = TableOf(module);
  if (!t) return {};
  for (std::size_t i = 0; i < t->Count; ++i) {
    const KwResourceEntry& e = t->Entries[i];
    if (e.Type && SameText(e.Type, type) && SameText(e.Name, name)) return {e.Data, e.Size};
  }
  return {};
}

// Turns the first non-empty variable into file name parts, most specific first: "es_ES.UTF-8"
// gives "es_ES", then "es". "C.UTF-8" is cut to "C" and gives none.
std::vector<std::string> LanguageCandidates() {
  const char* lang = nullptr;
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"})
    if ((lang = std::getenv(var)) && *lang) break;
  std::vector<std::string> out;
  if (!lang || !*lang) return out;
  std::string l = lang;
  l = l.substr(0, l.find_first_of(".@"));
  if (l == "C" || l == "POSIX" || l.empty()) return out;
  out.push_back(l);
  if (auto us = l.find('_'); us != std::string::npos) out.push_back(l.substr(0, us));
  return out;
}

}  // namespace

HMODULE ModuleOfAddress(const void* address) {
  Dl_info info{};
  if (!address || !dladdr(address, &info)) return nullptr;
  return info.dli_fbase;
}

namespace {
struct ModuleSearch {
  HMODULE base = nullptr;
  bool found = false;
  bool main = false;
  std::string path;
};

// Finds the module in the loader's list; the program itself is the entry without a name.
ModuleSearch Lookup(HMODULE module) {
  ModuleSearch s;
  s.base = module;
  dl_iterate_phdr(
      [](dl_phdr_info* p, size_t, void* data) {
        auto* search = static_cast<ModuleSearch*>(data);
        for (int i = 0; i < p->dlpi_phnum; ++i) {
          if (p->dlpi_phdr[i].p_type != PT_LOAD) continue;
          // Computes where file offset 0 is mapped, which is the base dladdr reports. For a
          // program linked at a fixed address, dlpi_addr is 0 and p_vaddr may be 0x400000, so
          // dlpi_addr alone would not match.
          auto start = reinterpret_cast<void*>(p->dlpi_addr + p->dlpi_phdr[i].p_vaddr - p->dlpi_phdr[i].p_offset);
          if (start == search->base) {
            search->found = true;
            search->main = !p->dlpi_name || !*p->dlpi_name;
            if (!search->main) search->path = p->dlpi_name;
            return 1;
          }
          // Only the first loadable segment is compared, since it is the lowest one and determines
          // the base.
          break;
        }
        return 0;
      },
      &s);
  return s;
}

// A loader handle for a module that is already loaded (nullptr if it is not); dlclose it.
void* OpenLoaded(HMODULE module) {
  ModuleSearch s = Lookup(module);
  if (!s.found) return nullptr;
  // RTLD_NOLOAD keeps this from loading anything, yet a handle it returns still counts as a
  // reference. The program has no path here and is reached with a null name.
  return s.main ? dlopen(nullptr, RTLD_LAZY) : dlopen(s.path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
}
}  // namespace

std::string ModuleFileName(HMODULE module) {
  ModuleSearch s = Lookup(module);
  if (!s.found) return {};
  if (s.main) {
    char buf[4096];
    // readlink adds no terminating NUL, so the string is built from the returned length.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
  }
  return s.path;
}

ResourceData FindResource(HMODULE module, std::string_view type, std::string_view name) {
  HMODULE localized = nullptr;
  {
    std::lock_guard<std::mutex> lock(gLock);
    auto it = ResourceModules().find(module);
    if (it != ResourceModules().end()) localized = it->second;
  }
  // The fallback is made per resource, so a localized module may carry just the entries that
  // differ.
  if (localized)
    if (ResourceData r = FindIn(localized, type, name)) return r;
  return FindIn(module, type, name);
}

ResourceData LoadResource(HMODULE module, std::string_view type, std::string_view name) {
  ResourceData r = FindResource(module, type, name);
  if (!r) throw EResNotFound(Format("Resource %s not found", AnsiString(name)));
  return r;
}

std::vector<std::pair<std::string, std::string>> EnumResources(HMODULE module) {
  std::vector<std::pair<std::string, std::string>> out;
  if (const KwResourceTable* t = TableOf(module))
    for (std::size_t i = 0; i < t->Count; ++i)
      if (t->Entries[i].Type) out.emplace_back(t->Entries[i].Type, t->Entries[i].Name);
  return out;
}

AnsiString LoadTextResource(HMODULE module, std::string_view type, std::string_view name) {
  ResourceData r = LoadResource(module, type, name);
  std::u16string w;
  // Joins little-endian byte pairs, 0x41 0x00 becoming 'A'. An odd last byte is ignored, and text
  // after the first NUL is dropped.
  for (std::size_t i = 0; i + 1 < r.Size; i += 2) {
    char16_t c = static_cast<char16_t>(r.Data[i] | (r.Data[i + 1] << 8));
    if (c == 0) break;
    w.push_back(c);
  }
  return WideToAnsi(w);
}

bool GetModuleVersion(HMODULE module, TVersionInfo& info) {
  ResourceData r = FindResource(module, "VERSIONINFO", "1");
  if (!r) return false;
  // Reset only once a block is found, so a false result leaves the caller's value untouched.
  info = TVersionInfo();
  std::string_view text = r.View();
  while (!text.empty()) {
    std::size_t eol = text.find('\n');
    std::string_view line = text.substr(0, eol);
    text = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // The first '=' splits the line, so a value may itself contain one; lines without any are
    // skipped.
    std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    AnsiString key = Trim(line.substr(0, eq)), value = Trim(line.substr(eq + 1));
    if (SameText(key, "FileVersion"))
      info.FileVersion = value;
    else if (SameText(key, "ProductVersion"))
      info.ProductVersion = value;
    else if (SameText(key, "Language"))
      info.Language = static_cast<int>(StrToInt64(value));
    else if (SameText(key, "CodePage"))
      info.CodePage = static_cast<int>(StrToInt64(value));
    else
      info.Strings.emplace_back(key, value);
  }
  return true;
}

HMODULE LoadLibrary(const std::string& path) {
  // RTLD_NOW makes an unresolved function fail here, with a reason, rather than at its first call.
  void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h) {
    const char* e = dlerror();
    tLastError = e ? e : "cannot load " + path;
    return nullptr;
  }
  // Any exported symbol of the library tells its base; the resource table always exists for
  // our modules, and the link map names it otherwise.
  link_map* map = nullptr;
  HMODULE base = nullptr;
  if (dlinfo(h, RTLD_DI_LINKMAP, &map) == 0 && map) {
    Dl_info info{};
    // The dynamic section lies inside the library's own mapping, so this base equals what
    // ModuleOfAddress returns for its symbols.
    if (map->l_ld && dladdr(map->l_ld, &info)) base = info.dli_fbase;
  }
  if (!base) {
    dlclose(h);
    tLastError = "cannot find the base of " + path;
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(gLock);
  auto& entry = OpenLibraries()[base];
  // A new entry starts at count 0. Loading a library twice leaves count 2 and one handle, which
  // the second FreeLibrary closes.
  if (entry.second++ > 0)
    dlclose(h);  // already held: keep one loader reference per module
  else
    entry.first = h;
  return base;
}

void FreeLibrary(HMODULE module) {
  void* h = nullptr;
  {
    std::lock_guard<std::mutex> lock(gLock);
    auto it = OpenLibraries().find(module);
    if (it == OpenLibraries().end()) return;
    if (--it->second.second == 0) {
      h = it->second.first;
      OpenLibraries().erase(it);
    }
  }
  // Closed outside the lock because the library's destructors may run here and call back into
  // these functions.
  if (h) dlclose(h);
}

void* GetProcAddress(HMODULE module, const char* name) {
  void* h = nullptr;
  {
    std::lock_guard<std::mutex> lock(gLock);
    auto it = OpenLibraries().find(module);
    if (it != OpenLibraries().end()) h = it->second.first;
  }
  // A handle from the map is borrowed; one from OpenLoaded is ours to close.
  bool own = false;
  if (!h) {
    h = OpenLoaded(module);
    own = true;
    if (!h) return nullptr;
  }
  void* sym = dlsym(h, name);
  if (own) dlclose(h);
  // Only the module's own definition counts, not one found in a library it depends on.
  return sym && ModuleOfAddress(sym) == module ? sym : nullptr;
}

std::string LastLoadError() {
  return tLastError;
}

// For "/opt/app/Kit.so.2" and "es_ES", tries "/opt/app/Kit.es_ES.so", then "/opt/app/Kit.es.so",
// and keeps the first that loads. A missing candidate is normal but overwrites LastLoadError, so
// read that text before calling this.
void RegisterModule(HMODULE module) {
  std::string file = ModuleFileName(module);
  auto slash = file.rfind('/');
  std::string dir = slash == std::string::npos ? "" : file.substr(0, slash + 1);
  std::string base = file.substr(dir.size());
  std::string stem = base.substr(0, base.find('.'));
  for (const std::string& lang : LanguageCandidates()) {
    std::string candidate = dir + stem + "." + lang + ".so";
    if (HMODULE res = LoadLibrary(candidate)) {
      std::lock_guard<std::mutex> lock(gLock);
      ResourceModules()[module] = res;
      return;
    }
  }
}

void UnregisterModule(HMODULE module) {
  HMODULE res = nullptr;
  {
    std::lock_guard<std::mutex> lock(gLock);
    auto it = ResourceModules().find(module);
    if (it == ResourceModules().end()) return;
    res = it->second;
    // Removed before the library is released, so later lookups cannot find a handle that is about
    // to close.
    ResourceModules().erase(it);
  }
  FreeLibrary(res);
}

}  // namespace rtl
