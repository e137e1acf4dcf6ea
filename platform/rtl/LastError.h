/* The calling thread's last error number, as the platform's system calls leave it: a failing
 * call stores a reason code (ERROR_INSUFFICIENT_BUFFER, ...) and the caller asks for it right
 * after. One slot per thread for the whole process, kept in the run-time library so that a host
 * and the extensions it loads see the same slot. C-compatible: C extensions call it too. */
#ifndef KW_RTL_LASTERROR_H
#define KW_RTL_LASTERROR_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The last error code set on this thread (0 when none was set). */
uint32_t GetLastError(void);
/* Stores an error code for this thread; a later GetLastError returns it. */
void SetLastError(uint32_t code);

#ifdef __cplusplus
}
#endif

/* Error codes with the platform's numbers. */
#define ERROR_SUCCESS 0u
#define ERROR_INVALID_FUNCTION 1u
#define ERROR_FILE_NOT_FOUND 2u
#define ERROR_ACCESS_DENIED 5u
#define ERROR_INVALID_HANDLE 6u
#define ERROR_NOT_ENOUGH_MEMORY 8u
#define ERROR_NOT_SUPPORTED 50u
#define ERROR_INVALID_PARAMETER 87u
#define ERROR_INSUFFICIENT_BUFFER 122u
#define ERROR_NO_DATA 232u
#define ERROR_MORE_DATA 234u
#define ERROR_INVALID_INDEX 1413u

#endif
