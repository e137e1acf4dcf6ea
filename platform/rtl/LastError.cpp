// The per-thread last error slot (see LastError.h).
#include "rtl/LastError.h"

namespace {
thread_local uint32_t tLastErrorCode = 0;
}

extern "C" uint32_t GetLastError(void) { return tLastErrorCode; }
extern "C" void SetLastError(uint32_t code) { tLastErrorCode = code; }
