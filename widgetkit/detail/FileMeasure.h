// The file-size components' shared steps over the run time's untyped files. Package-internal.
#pragma once

#include <cstdint>
#include <cstring>

#include "rtl/Files.h"

namespace widgetkit_detail {

// The longest file name the components handle.
constexpr std::size_t kMaxFileName = 255;

// A name longer than kMaxFileName is stored cut to that length, but the cut name designates
// another file, or none: it is never measured. True when `name` had to be cut.
inline bool NameTooLong(const rtl::AnsiString& name) {
  return name.size() > kMaxFileName;
}

// Opens the file in records of one byte with the process's FileMode, reads its size and closes
// it. Raises EInOutError when any step fails. A size that does not fit 32 bits is reported as
// the largest 32-bit value, so that a limit below it still fires.
inline int32_t MeasureFile(const rtl::AnsiString& name) {
  rtl::UntypedFile f;
  rtl::AssignFile(f, name);
  rtl::Reset(f, 1);
  int64_t size = rtl::FileSize(f);
  rtl::CloseFile(f);
  return size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(size);
}

}  // namespace widgetkit_detail
