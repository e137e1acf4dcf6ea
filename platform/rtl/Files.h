// The run time's untyped files: a file variable is bound to a name, opened in records of a
// given size, read and written in blocks, and closed. Every routine is I/O-checked: a failed
// step raises EInOutError with the run time's error number.
//
// Reset honours the process-wide FileMode (default fmOpenReadWrite). A file whose owner write
// bit is clear is read-only, as the platform's read-only attribute, for every user including
// root: opening it while FileMode asks for writing fails with error 5.
#pragma once

#include <cstdint>

#include "rtl/AnsiString.h"

namespace rtl {

enum : int { fmOpenRead = 0, fmOpenWrite = 1, fmOpenReadWrite = 2 };

// The mode in which Reset opens files, for the whole process.
extern int FileMode;

struct UntypedFile {
  UntypedFile() = default;
  UntypedFile(const UntypedFile&) = delete;
  UntypedFile& operator=(const UntypedFile&) = delete;
  ~UntypedFile();  // closes a file that is still open

  int Handle = -1;
  AnsiString Name;
  int RecordSize = 128;
  bool Assigned = false;
};

// Error numbers of EInOutError.
enum : int {
  ioFileNotFound = 2,
  ioPathNotFound = 3,
  ioTooManyOpenFiles = 4,
  ioAccessDenied = 5,
  ioReadBeyondEnd = 100,
  ioDiskFull = 101,
  ioFileNotAssigned = 102,
  ioFileNotOpen = 103,
  ioFileNotOpenForInput = 104,
  ioFileNotOpenForOutput = 105
};

void AssignFile(UntypedFile& f, const AnsiString& name);
// Opens an existing file with FileMode, positioned at its start.
void Reset(UntypedFile& f, int recordSize = 128);
// Creates (or empties) the file and opens it for writing.
void Rewrite(UntypedFile& f, int recordSize = 128);
// The size in whole records.
int64_t FileSize(UntypedFile& f);
int64_t FilePos(UntypedFile& f);
void Seek(UntypedFile& f, int64_t record);
bool Eof(UntypedFile& f);
// Reads up to `count` records. With `actuallyRead` the count read is stored there and a short
// read is no error; without it a short read raises error 100.
void BlockRead(UntypedFile& f, void* buffer, int32_t count, int32_t* actuallyRead = nullptr);
void BlockWrite(UntypedFile& f, const void* buffer, int32_t count, int32_t* actuallyWritten = nullptr);
void CloseFile(UntypedFile& f);

// The run time's text for an I/O error number ("File not found", "I/O error 21"…).
AnsiString InOutErrorText(int code);
// The run time's error number for a system errno.
int InOutErrorFromErrno(int err);

// The operating system's name (UTF-8) for a file name of the system's own code page. A name
// "\folder\file" lies in the root of the current drive (rtl/Drives.h), which may raise.
std::string SystemFileName(const AnsiString& name);

}  // namespace rtl
