/* The web extension interface: what a web server and the extensions it loads agree on.
 *
 * An extension is a shared library exporting three C functions (GetExtensionVersion,
 * HttpExtensionProc, TerminateExtension). The server calls HttpExtensionProc once per HTTP
 * request with an extension control block (ECB) that carries the request and four callbacks
 * for everything else: reading server variables and the rest of the body, writing the body,
 * and sending the status line and headers. The structures follow the published ISAPI layout,
 * adapted to 64-bit Linux: DWORD is 32 bits, HCONN and every pointer are native pointers, and
 * the calling convention is the platform default. The header is plain C so that extensions
 * may be written in C as well as C++.
 *
 * The contract in short (the server is the only party that speaks HTTP):
 *  - Request: lpszMethod, lpszQueryString (as sent, still percent-encoded, without '?'),
 *    lpszPathInfo (decoded path after the extension's URL prefix, "" when nothing follows),
 *    lpszPathTranslated, lpszContentType, and the body: cbTotalBytes bytes in all, of which
 *    cbAvailable are already in lpbData. ReadClient hands out the rest and reports 0 bytes at
 *    the end. Anything else comes through GetServerVariable.
 *  - Response: ServerSupportFunction(HSE_REQ_SEND_RESPONSE_HEADER or _EX) sends the status
 *    ("200 OK") and a header block ("Content-Type: text/html\r\n\r\n"); WriteClient sends
 *    body bytes. Writing body bytes before any header sends "200 OK" with a default header.
 *  - Result: HttpExtensionProc returns an HSE_STATUS_* value. HSE_STATUS_ERROR with nothing
 *    written lets the server answer with its own error page.
 *  - Failing callbacks return FALSE and leave the reason in GetLastError (ERROR_* codes).
 */
#ifndef KW_WEB_ISAPI_H
#define KW_WEB_ISAPI_H

#include <stdint.h>

#include "rtl/LastError.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Base types -------------------------------------------------------------------------- */

typedef uint32_t DWORD;
typedef DWORD* LPDWORD;
typedef int BOOL;
typedef char CHAR;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef void* LPVOID;
typedef unsigned char BYTE;
typedef BYTE* LPBYTE;
typedef void* HCONN; /* the server's handle of one request */

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

/* ---- Versions and sizes ------------------------------------------------------------------- */

/* The interface version this server implements: 5.0 (the header-EX request, session keeping
 * and URL mapping included). A version is (major << 16) | minor. */
#define HSE_VERSION_MAJOR 5
#define HSE_VERSION_MINOR 0
#define HSE_MAKE_VERSION(major, minor) ((DWORD)(((DWORD)(major) << 16) | (DWORD)(minor)))
#define HSE_VERSION HSE_MAKE_VERSION(HSE_VERSION_MAJOR, HSE_VERSION_MINOR)

#define HSE_MAX_EXT_DLL_NAME_LEN 256
#define HSE_LOG_BUFFER_LEN 80

/* ---- Results of HttpExtensionProc --------------------------------------------------------- */

#define HSE_STATUS_SUCCESS 1
#define HSE_STATUS_SUCCESS_AND_KEEP_CONN 2
#define HSE_STATUS_PENDING 3 /* finish later with HSE_REQ_DONE_WITH_SESSION */
#define HSE_STATUS_ERROR 4

/* ---- ServerSupportFunction requests ------------------------------------------------------- */

/* lpvBuffer: the Location URL (NUL-terminated). Answers "302 Found" with that location. */
#define HSE_REQ_SEND_URL_REDIRECT_RESP 1
/* lpvBuffer: status text ("200 OK"; NULL for "200 OK"); lpdwDataType: a NUL-terminated
 * header block, each line ending in CR LF, the block ended by an empty line (NULL for the
 * default header). Bytes after the empty line count as the start of the body. */
#define HSE_REQ_SEND_RESPONSE_HEADER 3
/* lpvBuffer: optional pointer to a DWORD with the final HSE_STATUS_*. Ends a request whose
 * HttpExtensionProc returned HSE_STATUS_PENDING; may be called from any thread. */
#define HSE_REQ_DONE_WITH_SESSION 4
/* lpvBuffer: in, a URL path (NUL-terminated); out, the file it maps to. *lpdwSize: in, the
 * buffer's size; out, the bytes stored including the NUL, or the size needed. */
#define HSE_REQ_MAP_URL_TO_PATH 1001
/* lpvBuffer: a NUL-terminated text that the server may add to its request log line. */
#define HSE_REQ_APPEND_LOG_PARAMETER 1003
/* lpvBuffer: a BOOL* set to whether the connection will be kept open after the response. */
#define HSE_REQ_IS_KEEP_CONN 1008
/* lpvBuffer: a HSE_SEND_HEADER_EX_INFO*. As HSE_REQ_SEND_RESPONSE_HEADER, with lengths and the
 * wish to keep the connection. */
#define HSE_REQ_SEND_RESPONSE_HEADER_EX 1016
/* Closes the connection once the response is sent. */
#define HSE_REQ_CLOSE_CONNECTION 1017
/* lpvBuffer: a BOOL* set to whether the client is still connected. */
#define HSE_REQ_IS_CONNECTED 1018

/* WriteClient flags (dwReserved). Writes are always synchronous here; HSE_IO_ASYNC fails with
 * ERROR_NOT_SUPPORTED. */
#define HSE_IO_SYNC 0x00000001
#define HSE_IO_ASYNC 0x00000002
#define HSE_IO_NODELAY 0x00001000

/* TerminateExtension flags. */
#define HSE_TERM_MUST_UNLOAD 1
#define HSE_TERM_ADVISORY_UNLOAD 2

/* ---- Structures --------------------------------------------------------------------------- */

typedef struct _HSE_VERSION_INFO {
  DWORD dwExtensionVersion;                         /* HSE_MAKE_VERSION(major, minor) */
  CHAR lpszExtensionDesc[HSE_MAX_EXT_DLL_NAME_LEN]; /* NUL-terminated description */
} HSE_VERSION_INFO, *LPHSE_VERSION_INFO;

typedef struct _HSE_SEND_HEADER_EX_INFO {
  LPCSTR pszStatus; /* "200 OK"; NULL or empty for "200 OK" */
  LPCSTR pszHeader; /* header block as for HSE_REQ_SEND_RESPONSE_HEADER; NULL for default */
  DWORD cchStatus;  /* length of pszStatus without the NUL */
  DWORD cchHeader;  /* length of pszHeader without the NUL */
  BOOL fKeepConn;   /* FALSE closes the connection after the response */
} HSE_SEND_HEADER_EX_INFO, *LPHSE_SEND_HEADER_EX_INFO;

typedef struct _EXTENSION_CONTROL_BLOCK {
  DWORD cbSize;                         /* sizeof(EXTENSION_CONTROL_BLOCK) */
  DWORD dwVersion;                      /* HSE_VERSION */
  HCONN ConnID;                         /* pass to every callback */
  DWORD dwHttpStatusCode;               /* status for the log; used when no header was sent */
  CHAR lpszLogData[HSE_LOG_BUFFER_LEN]; /* extension's text for the request log */
  LPSTR lpszMethod;                     /* "GET", "POST", ... */
  LPSTR lpszQueryString;                /* raw query string without '?', "" when none */
  LPSTR lpszPathInfo;                   /* decoded path after the extension's prefix, "" when none */
  LPSTR lpszPathTranslated;             /* lpszPathInfo mapped below the server's document root */
  DWORD cbTotalBytes;                   /* body size in bytes */
  DWORD cbAvailable;                    /* bytes of the body already in lpbData */
  LPBYTE lpbData;                       /* the first cbAvailable body bytes */
  LPSTR lpszContentType;                /* the request's Content-Type, "" when none */

  /* Copies the variable's value with a closing NUL into lpvBuffer. *lpdwSize: in, the buffer's
   * size; out, the bytes stored including the NUL. Fails with ERROR_INSUFFICIENT_BUFFER and the
   * size needed in *lpdwSize, or ERROR_INVALID_INDEX (and *lpdwSize 0) for an unknown
   * variable or a header the request does not carry. */
  BOOL (*GetServerVariable)(HCONN hConn, LPSTR lpszVariableName, LPVOID lpvBuffer, LPDWORD lpdwSize);
  /* Appends *lpdwBytes body bytes to the response; *lpdwBytes returns the count written. */
  BOOL (*WriteClient)(HCONN ConnID, LPVOID Buffer, LPDWORD lpdwBytes, DWORD dwReserved);
  /* Reads up to *lpdwSize body bytes beyond those in lpbData; *lpdwSize returns the count,
   * 0 at the end of the body. */
  BOOL (*ReadClient)(HCONN ConnID, LPVOID lpvBuffer, LPDWORD lpdwSize);
  /* One of the HSE_REQ_* requests above; others fail with ERROR_INVALID_PARAMETER. */
  /* clang-format off */
  BOOL (*ServerSupportFunction)(HCONN hConn, DWORD dwHSERequest, LPVOID lpvBuffer, LPDWORD lpdwSize,
                                LPDWORD lpdwDataType);
  /* clang-format on */
} EXTENSION_CONTROL_BLOCK, *LPEXTENSION_CONTROL_BLOCK;

/* ---- Entry points an extension exports ---------------------------------------------------- */

/* Marks an entry point for export from a library built with hidden visibility:
 *   KW_ISAPI_EXPORT DWORD HttpExtensionProc(EXTENSION_CONTROL_BLOCK* pECB) { ... }
 * (inside extern "C" in C++). */
#define KW_ISAPI_EXPORT __attribute__((visibility("default")))

/* Called once after loading: fills in the version and description; FALSE refuses to load. */
typedef BOOL (*PFN_GETEXTENSIONVERSION)(HSE_VERSION_INFO* pVer);
/* Called for every request, on any of the server's threads, possibly at the same time. */
typedef DWORD (*PFN_HTTPEXTENSIONPROC)(EXTENSION_CONTROL_BLOCK* pECB);
/* Called once before unloading; with HSE_TERM_MUST_UNLOAD the answer is ignored. */
typedef BOOL (*PFN_TERMINATEEXTENSION)(DWORD dwFlags);

#ifdef __cplusplus
}
#endif

#endif /* KW_WEB_ISAPI_H */
