// kwshell: folder operations as the platform's shell performs them, copy hooks first.
//
//   kwshell copy SRC DEST       recursive copy, modes and times kept
//   kwshell move SRC DEST       by rename, or copy then delete across filesystems
//   kwshell rename SRC NEWNAME  a new name in the same folder
//   kwshell delete SRC          recursive delete
//   kwshell hooks add NAME CLSID | hooks remove NAME | hooks list
//
// When SRC is a folder (not a link to one), every copy hook listed under
// HKEY_CLASSES_ROOT\Directory\shellex\CopyHookHandlers is created through COM, in the order of
// the subkeys' names, and asked first: IDNO (7) skips the folder, IDCANCEL (2) cancels the
// operation, anything else lets it proceed. Paths reach the hooks absolute, in the ANSI code
// page. For copy and move, a DEST that is an existing folder receives SRC under its own name;
// nothing existing is ever overwritten or merged.
//
// Exit status: 0 done (or skipped by a hook), 1 failed or cancelled (the reason on standard
// error), 2 wrong command line.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "ToolOptions.h"
#include "com/Activation.h"
#include "com/Registry.h"
#include "com/ShlObj.h"
#include "rtl/AnsiString.h"
#include "rtl/SysUtils.h"

namespace {

namespace fs = std::filesystem;
using com::UINT;

constexpr UINT kIdNo = 7, kIdCancel = 2;

const char kUsage[] =
    "usage: kwshell copy|move SRC DEST\n"
    "       kwshell rename SRC NEWNAME\n"
    "       kwshell delete SRC\n"
    "       kwshell hooks add NAME CLSID | hooks remove NAME | hooks list\n"
    "\n"
    "Performs folder operations as the shell does them, asking the registered copy hooks first.\n"
    "\n"
    "copy copies recursively (modes, times and links kept); move renames, or copies then\n"
    "deletes across filesystems; rename gives a new name in the same folder; delete removes\n"
    "recursively. A DEST that is an existing folder receives SRC under its own name; nothing\n"
    "existing is overwritten. When SRC is a folder, every copy hook listed under\n"
    "HKEY_CLASSES_ROOT\\Directory\\shellex\\CopyHookHandlers (KW_REGISTRY) is created through\n"
    "COM and asked first: an answer of 7 skips the folder, 2 cancels the operation. hooks add,\n"
    "remove and list keep that list. Exit status: 0 on success, 1 when the operation fails (the\n"
    "reason on standard error), 2 for a wrong command line.\n";

// A failure of the operation: its message goes to standard error and the exit status is 1.
struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

std::string Quoted(const fs::path& p) {
  return "'" + p.string() + "'";
}

[[noreturn]] void FailErrno(const std::string& what, const fs::path& p, int err = errno) {
  throw Failure(what + " " + Quoted(p) + ": " + std::strerror(err));
}

fs::path Absolute(const fs::path& p) {
  fs::path a = fs::absolute(p).lexically_normal();
  if (a.has_relative_path() && a.filename().empty()) a = a.parent_path();  // "dir/" → "dir"
  return a;
}

// ---- Copy hooks ------------------------------------------------------------------------

rtl::AnsiString HandlerKey(const rtl::AnsiString& name) {
  return rtl::AnsiString(com::kCopyHookHandlersKey) + "\\" + name;
}

com::DWORD Attributes(const fs::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return 0;
  com::DWORD a = S_ISDIR(st.st_mode) ? com::DWORD{com::FILE_ATTRIBUTE_DIRECTORY} : 0;
  if (!(st.st_mode & S_IWUSR)) a |= com::FILE_ATTRIBUTE_READONLY;
  return a;
}

// Asks every registered copy hook about the folder operation. Returns IDYES (6) to proceed,
// or the first IDNO / IDCANCEL answer, with the answering hook's name in `by`. A hook that
// cannot be created is passed over with a warning; a registry that cannot be read fails.
UINT AskCopyHooks(UINT func, const fs::path& src, const std::optional<fs::path>& dest, std::string& by) {
  std::vector<rtl::AnsiString> names;
  try {
    names = com::RegEnumKeys(com::kCopyHookHandlersKey);
  } catch (const rtl::Exception& e) {
    throw Failure("cannot read the copy hooks: " + rtl::AnsiToUtf8(e.Message()));
  }
  const rtl::AnsiString srcText = rtl::Utf8ToAnsi(src.string());
  const rtl::AnsiString destText = dest ? rtl::Utf8ToAnsi(dest->string()) : "";
  const com::DWORD srcAttributes = Attributes(src), destAttributes = dest ? Attributes(*dest) : 0;
  for (const rtl::AnsiString& name : names) {
    const std::string shown = rtl::AnsiToUtf8(name);
    std::optional<rtl::AnsiString> value = com::RegGetValue(HandlerKey(name), "");
    std::optional<com::GUID> clsid = value ? com::TryParseGUID(*value) : std::nullopt;
    if (!clsid) {
      std::fprintf(stderr, "kwshell: copy hook %s has no class identifier; passed over\n", shown.c_str());
      continue;
    }
    com::ComPtr<com::ICopyHookA> hook;
    com::HRESULT hr =
        com::CoCreateInstance(*clsid, nullptr, com::CLSCTX_INPROC_SERVER, com::ICopyHookA::Iid, hook.PutVoid());
    if (com::FAILED(hr)) {
      std::fprintf(stderr, "kwshell: copy hook %s %s cannot be created: 0x%s; passed over\n", shown.c_str(),
                   rtl::AnsiToUtf8(*value).c_str(), rtl::IntToHex(static_cast<uint32_t>(hr), 8).c_str());
      continue;
    }
    UINT answer = hook->CopyCallback(nullptr, func, 0, srcText.c_str(), srcAttributes,
                                     dest ? destText.c_str() : nullptr, destAttributes);
    if (answer == kIdNo || answer == kIdCancel) {
      by = shown;
      return answer;
    }
  }
  return 6;
}

// ---- The operations --------------------------------------------------------------------

void SetTimes(const fs::path& p, const struct stat& st, bool link) {
  const timespec times[2] = {st.st_atim, st.st_mtim};
  if (::utimensat(AT_FDCWD, p.c_str(), times, link ? AT_SYMLINK_NOFOLLOW : 0) != 0)
    FailErrno("cannot set the times of", p);
}

// Copies one regular file to `to`, which this creates exclusively (`created` runs right after).
void CopyFileContents(const fs::path& from, const fs::path& to, const struct stat& st,
                      const std::function<void()>& created) {
  int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) FailErrno("cannot read", from);
  int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (out < 0) {
    int err = errno;
    ::close(in);
    FailErrno("cannot create", to, err);
  }
  created();
  char buf[1 << 16];
  for (;;) {
    ssize_t n = ::read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;
      ::close(in), ::close(out);
      FailErrno("cannot read", from, err);
    }
    if (n == 0) break;
    for (ssize_t done = 0; done < n;) {
      ssize_t w = ::write(out, buf + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) {
        int err = errno;
        ::close(in), ::close(out);
        FailErrno("cannot write", to, err);
      }
      done += w;
    }
  }
  ::close(in);
  const timespec times[2] = {st.st_atim, st.st_mtim};
  bool ok = ::fchmod(out, st.st_mode & 07777) == 0 && ::futimens(out, times) == 0;
  int err = errno;
  if (::close(out) != 0 && ok) FailErrno("cannot write", to);
  if (!ok) FailErrno("cannot keep the mode and times of", to, err);
}

// Copies a file, link, pipe or whole folder; `to` must not exist, and every entry is created
// exclusively. Links are copied as links. `created` runs once `to` itself has been created by
// this copy, before anything is put into it.
void CopyTree(const fs::path& from, const fs::path& to, const std::function<void()>& created = {}) {
  struct stat st {};
  if (::lstat(from.c_str(), &st) != 0) FailErrno("cannot read", from);
  auto made = [&] {
    if (created) created();
  };
  if (S_ISDIR(st.st_mode)) {
    if (::mkdir(to.c_str(), 0700) != 0) FailErrno("cannot create", to);
    made();
    std::error_code ec;
    for (fs::directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec))
      CopyTree(it->path(), to / it->path().filename());
    if (ec) FailErrno("cannot read", from, ec.value());
    if (::chmod(to.c_str(), st.st_mode & 07777) != 0) FailErrno("cannot keep the mode of", to);
    SetTimes(to, st, false);  // last: creating the entries changed them
  } else if (S_ISREG(st.st_mode)) {
    CopyFileContents(from, to, st, made);
  } else if (S_ISLNK(st.st_mode)) {
    std::error_code ec;
    fs::path target = fs::read_symlink(from, ec);
    if (ec) FailErrno("cannot read", from, ec.value());
    if (::symlink(target.c_str(), to.c_str()) != 0) FailErrno("cannot create", to);
    made();
    SetTimes(to, st, true);
  } else if (S_ISFIFO(st.st_mode)) {
    if (::mkfifo(to.c_str(), st.st_mode & 07777) != 0) FailErrno("cannot create", to);
    made();
    SetTimes(to, st, false);
  } else {
    throw Failure("cannot copy " + Quoted(from) + ": a device or socket");
  }
}

// Copies and, when the copy fails, removes what this copy created — never an entry that stood at
// `to` before: the top entry is created exclusively, and only the entry of that identity (device
// and inode, taken right after its creation) is removed.
void CopyOrCleanUp(const fs::path& from, const fs::path& to) {
  std::optional<std::pair<dev_t, ino_t>> created;
  try {
    CopyTree(from, to, [&] {
      struct stat st {};
      if (::lstat(to.c_str(), &st) == 0) created = {st.st_dev, st.st_ino};
    });
  } catch (...) {
    struct stat st {};
    if (created && ::lstat(to.c_str(), &st) == 0 && st.st_dev == created->first && st.st_ino == created->second) {
      std::error_code ignored;
      fs::remove_all(to, ignored);
    }
    throw;
  }
}

bool Exists(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0;
}

bool IsRealFolder(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// True when `inner` is `outer` or lies below it (both resolved through links).
bool Within(const fs::path& inner, const fs::path& outer) {
  std::error_code ec;
  fs::path i = fs::weakly_canonical(inner, ec), o = fs::weakly_canonical(outer, ec);
  auto [oEnd, iPos] = std::mismatch(o.begin(), o.end(), i.begin(), i.end());
  return oEnd == o.end();
}

struct Operation {
  std::string verb;
  UINT func;
  bool hasDest;
};

// The target of copy/move/rename: a DEST folder receives SRC under its name; rename stays in
// SRC's folder.
fs::path Target(const Operation& op, const fs::path& src, const std::string& destArg) {
  if (op.func == com::FO_RENAME) {
    fs::path name(destArg);
    if (destArg.empty() || name.filename() == "." || name.filename() == "..")
      throw Failure("'" + destArg + "' is not a name");
    fs::path target = destArg.find('/') == std::string::npos ? src.parent_path() / name : Absolute(name);
    if (target.parent_path() != src.parent_path())
      throw Failure("rename keeps " + Quoted(src) + " in its folder; use move for " + Quoted(target));
    return target;
  }
  fs::path dest = Absolute(destArg);
  std::error_code ec;
  return fs::is_directory(dest, ec) ? dest / src.filename() : dest;
}

// rename(2) that never replaces an existing target. 0, or -1 with errno.
int RenameNoReplace(const fs::path& from, const fs::path& to) {
  int r = ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
  if (r != 0 && errno == EINVAL && !Exists(to)) r = ::rename(from.c_str(), to.c_str());  // no support for the flag
  return r;
}

int Run(const Operation& op, const std::string& srcArg, const std::string& destArg) {
  const fs::path src = Absolute(srcArg);
  if (!Exists(src)) FailErrno("cannot " + op.verb, src, ENOENT);
  if (src == src.root_path()) throw Failure("cannot " + op.verb + " the root folder");
  std::optional<fs::path> target;
  if (op.hasDest) {
    target = Target(op, src, destArg);
    if (Exists(*target)) FailErrno("cannot " + op.verb + " " + Quoted(src) + " to", *target, EEXIST);
    if (op.func != com::FO_RENAME && IsRealFolder(src) && Within(*target, src))
      throw Failure("cannot " + op.verb + " " + Quoted(src) + " into itself");
  }

  if (IsRealFolder(src)) {
    std::string by;
    UINT answer = AskCopyHooks(op.func, src, target, by);
    if (answer == kIdCancel)
      throw Failure("the " + op.verb + " of " + Quoted(src) + " was cancelled by copy hook " + by);
    if (answer == kIdNo) {
      std::fprintf(stderr, "kwshell: copy hook %s skipped %s\n", by.c_str(), Quoted(src).c_str());
      return 0;
    }
    // A hook may have held the operation for as long as its box was open: the destination
    // may have been taken meanwhile.
    if (target && Exists(*target)) FailErrno("cannot " + op.verb + " " + Quoted(src) + " to", *target, EEXIST);
  }

  switch (op.func) {
    case com::FO_COPY:
      CopyOrCleanUp(src, *target);
      break;
    case com::FO_RENAME:
      if (RenameNoReplace(src, *target) != 0) FailErrno("cannot rename " + Quoted(src) + " to", *target);
      break;
    case com::FO_MOVE:
      if (RenameNoReplace(src, *target) != 0) {
        if (errno != EXDEV) FailErrno("cannot move " + Quoted(src) + " to", *target);
        CopyOrCleanUp(src, *target);  // another filesystem: copy, then delete the original
        std::error_code ec;
        fs::remove_all(src, ec);
        if (ec)
          throw Failure("moved " + Quoted(src) + " to " + Quoted(*target) +
                        " but cannot delete the original: " + ec.message());
      }
      break;
    case com::FO_DELETE: {
      std::error_code ec;
      fs::remove_all(src, ec);
      if (ec) FailErrno("cannot delete", src, ec.value());
      break;
    }
  }
  return 0;
}

// ---- hooks add | remove | list ---------------------------------------------------------

int Hooks(const std::vector<std::string>& args) {
  const std::string sub = args.empty() ? "" : args[0];
  if (sub == "list" && args.size() == 1) {
    for (const rtl::AnsiString& name : com::RegEnumKeys(com::kCopyHookHandlersKey)) {
      std::optional<rtl::AnsiString> clsid = com::RegGetValue(HandlerKey(name), "");
      std::printf("%s\t%s\n", rtl::AnsiToUtf8(name).c_str(), rtl::AnsiToUtf8(clsid.value_or("")).c_str());
    }
    return 0;
  }
  if ((sub == "add" && args.size() == 3) || (sub == "remove" && args.size() == 2)) {
    const rtl::AnsiString name = rtl::Utf8ToAnsi(args[1]);
    if (name.empty() || name.find('\\') != std::string::npos) {
      std::fprintf(stderr, "kwshell: '%s' is not a copy hook name (empty, or with a backslash)\n", args[1].c_str());
      return 2;
    }
    if (sub == "remove") {
      if (!com::RegDeleteKey(HandlerKey(name))) throw Failure("no copy hook named " + args[1]);
      return 0;
    }
    std::optional<com::GUID> clsid = com::TryParseGUID(args[2]);
    if (!clsid) {
      std::fprintf(stderr, "kwshell: '%s' is not a class identifier {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}\n",
                   args[2].c_str());
      return 2;
    }
    com::RegSetValue(HandlerKey(name), "", com::GUIDToString(*clsid));
    return 0;
  }
  return tool::UsageError(kUsage);
}

}  // namespace

int main(int argc, char** argv) {
  if (auto answered = tool::AnswerHelpOrVersion(argc, argv, "kwshell", kUsage)) return *answered;
  std::vector<std::string> args(argv + 1, argv + argc);
  const std::vector<std::pair<std::string, Operation>> operations = {
      {"copy", {"copy", com::FO_COPY, true}},
      {"move", {"move", com::FO_MOVE, true}},
      {"rename", {"rename", com::FO_RENAME, true}},
      {"delete", {"delete", com::FO_DELETE, false}},
  };
  try {
    if (!args.empty() && args[0] == "hooks") return Hooks({args.begin() + 1, args.end()});
    for (const auto& [command, op] : operations) {
      if (args.empty() || args[0] != command) continue;
      if (args.size() != (op.hasDest ? 3u : 2u) || args[1].empty()) break;
      return Run(op, args[1], op.hasDest ? args[2] : "");
    }
  } catch (const Failure& e) {
    std::fprintf(stderr, "kwshell: %s\n", e.what());
    return 1;
  } catch (const rtl::Exception& e) {
    std::fprintf(stderr, "kwshell: %s\n", rtl::AnsiToUtf8(e.Message()).c_str());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kwshell: %s\n", e.what());
    return 1;
  }
  return tool::UsageError(kUsage);
}
