/* The echo test extension's load and unload entry points, in C: they prove that the
 * extension interface header is usable from C and that the host calls both.
 *
 * KW_ECHO_REFUSE=1 makes GetExtensionVersion refuse to load; KW_ECHO_MARKER names a file that
 * TerminateExtension writes "terminated <flags>" into. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "web/Isapi.h"

KW_ISAPI_EXPORT BOOL GetExtensionVersion(HSE_VERSION_INFO* pVer) {
  const char* refuse = getenv("KW_ECHO_REFUSE");
  if (refuse && strcmp(refuse, "1") == 0) return FALSE;
  pVer->dwExtensionVersion = HSE_MAKE_VERSION(2, 0);
  strncpy(pVer->lpszExtensionDesc, "Echo test extension", HSE_MAX_EXT_DLL_NAME_LEN - 1);
  return TRUE;
}

KW_ISAPI_EXPORT BOOL TerminateExtension(DWORD dwFlags) {
  const char* marker = getenv("KW_ECHO_MARKER");
  if (marker && *marker) {
    FILE* f = fopen(marker, "w");
    if (f) {
      fprintf(f, "terminated %u\n", (unsigned)dwFlags);
      fclose(f);
    }
  }
  return TRUE;
}
