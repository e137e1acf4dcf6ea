// The copy hook and its class factory. The log is reached through plain descriptors: the append,
// the lock and the Ctrl-Z cut must act on the one open file, and every failure must leave the
// log as it was.
#include "folderwarden/Principal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "rtl/DateUtils.h"
#include "rtl/Files.h"
#include "rtl/SysUtils.h"
#include "vcl/Dialogs.h"

namespace Principal {

namespace {

const char kLogName[] = "\\Datos.roc";
constexpr char kCtrlZ = 26;
constexpr off_t kEndCheckBytes = 128;

// Why a system call failed, in the user's words.
std::string Reason(int err) {
  switch (err) {
    case EACCES:
    case EPERM:
      return "acceso denegado";
    case EROFS:
      return "el sistema de archivos es de solo lectura";
    case EISDIR:
      return "en su lugar hay una carpeta";
    case ENOENT:
      return "la carpeta no existe";
    case ENOTDIR:
      return "la ruta no es válida";
    case ENOSPC:
    case EDQUOT:
      return "disco lleno";
    default:
      return std::strerror(err);
  }
}

// The log, open for appending, or why it is not.
class LogFile {
 public:
  LogFile() = default;
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;
  ~LogFile() {
    if (fd_ >= 0) ::close(fd_);
  }

  // Opens the log for appending, creating it empty when it does not exist. A file or folder
  // whose owner write bit is clear counts as read-only, for root too, as the platform's
  // read-only attribute does. False, with Error() set, when the log cannot be used.
  bool Open() {
    try {
      path_ = rtl::SystemFileName(kLogName);
    } catch (const rtl::Exception& e) {
      path_ = "\\Datos.roc";
      return Fail("no se encuentra la unidad actual (" + rtl::AnsiToUtf8(e.Message()) + ")");
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
      fd_ = ::open(path_.c_str(), O_RDWR | O_APPEND | O_NOCTTY | O_CLOEXEC);
      if (fd_ >= 0) break;
      if (errno != ENOENT) return Fail(Reason(errno));
      std::string folder = path_.substr(0, std::max<std::size_t>(path_.rfind('/'), 1));
      struct stat fs {};
      if (::stat(folder.c_str(), &fs) != 0) return Fail(Reason(errno));
      if (!(fs.st_mode & S_IWUSR)) return Fail("la carpeta es de solo lectura");
      fd_ = ::open(path_.c_str(), O_RDWR | O_APPEND | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
      if (fd_ >= 0) return true;
      if (errno != EEXIST) return Fail(Reason(errno));
      // Another writer created it just now: open that one.
    }
    if (fd_ < 0) return Fail(Reason(errno));
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return Fail(Reason(errno));
    if (!S_ISREG(st.st_mode)) return Fail("no es un archivo normal");
    if (!(st.st_mode & S_IWUSR)) return Fail("el archivo es de solo lectura");
    return true;
  }

  // Appends the record as one write under an exclusive lock, cutting the log at a Ctrl-Z in its
  // last 128 bytes first. A failed or short write takes the partial record back out, so the
  // log is either complete or as it was. False, with Error() set, on failure.
  bool Append(const std::string& record) {
    while (::flock(fd_, LOCK_EX) != 0)
      if (errno != EINTR) return Fail(Reason(errno));
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return Fail(Reason(errno));
    off_t end = st.st_size;
    if (end > 0) {
      char tail[kEndCheckBytes];
      off_t from = std::max<off_t>(0, end - kEndCheckBytes);
      ssize_t n = ::pread(fd_, tail, static_cast<std::size_t>(end - from), from);
      if (n < 0) return Fail(Reason(errno));
      if (const void* z = std::memchr(tail, kCtrlZ, static_cast<std::size_t>(n))) {
        end = from + (static_cast<const char*>(z) - tail);
        if (::ftruncate(fd_, end) != 0) return Fail(Reason(errno));
      }
    }
    std::size_t written = 0;
    while (written < record.size()) {
      ssize_t n = ::write(fd_, record.data() + written, record.size() - written);
      if (n > 0) {
        written += static_cast<std::size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      int err = n < 0 ? errno : ENOSPC;
      if (written > 0 && ::ftruncate(fd_, end) != 0) {
        // Nothing more can be done: the partial record stays and the line says so.
        return Fail(Reason(err) + "; queda un registro incompleto");
      }
      return Fail(Reason(err));
    }
    return true;  // closing the descriptor releases the lock
  }

  // One line on standard error: which log and why it could not be written.
  void Report() const {
    std::fprintf(stderr, "FolderWarden: no se pudo anotar la operación en %s: %s\n", path_.c_str(), error_.c_str());
    std::fflush(stderr);
  }

  bool IsOpen() const { return fd_ >= 0; }

 private:
  bool Fail(std::string why) {
    error_ = std::move(why);
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    return false;
  }

  int fd_ = -1;
  std::string path_;
  std::string error_;
};

// A field of a record as it goes into the log: a CR or LF inside it would start a line of its
// own and could pass for a record, so each becomes '?'; everything else is kept as passed.
std::string Field(const char* text) {
  std::string field = text ? text : "";
  std::replace_if(
      field.begin(), field.end(), [](char c) { return c == '\r' || c == '\n'; }, '?');
  return field;
}

}  // namespace

UINT TRegistroCarpetas::CopyCallback(void*, UINT wFunc, UINT, const char* pszSrcFile, DWORD, const char* pszDestFile,
                                     DWORD) {
  try {
    LogFile log;
    bool usable = log.Open();
    vcl::ShowMessage("Vi a intentalo");
    if (usable) {
      std::string record = Field(rtl::TimeToStr(rtl::Time()).c_str());
      record += "\r\n";
      record += Field(pszSrcFile);  // a null source is logged as an empty path
      record += "\r\n";
      if (pszDestFile) {
        record += Field(pszDestFile);
        record += "\r\n";
      }
      record += std::to_string(wFunc);
      record += "\r\n";
      usable = log.Append(record);
    }
    if (!usable) log.Report();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "FolderWarden: no se pudo anotar la operación: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "FolderWarden: no se pudo anotar la operación\n");
  }
  return 6;  // IDYES
}

void Initialization() {
  new activex::TComObjectFactory(activex::ComServer(), activex::ComClass<TRegistroCarpetas>(), CLASS_RegistroCarpetas,
                                 "RegistroCarpetas", "Registro de operaciones con carpetas", activex::ciMultiInstance,
                                 activex::tmApartment);
}

}  // namespace Principal
