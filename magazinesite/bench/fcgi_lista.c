/* The yardstick of the magazine list's load test: a small FastCGI responder, meant to run
 * behind nginx, that answers every request with the bytes of the site's "/ListaRevistas" page
 * built from the same SQLite file (the form, then "<p>ID->Title Number</p>" per magazine in
 * insertion order, text turned from UTF-8 into Windows-1252, a null number shown as 0).
 *
 *   fcgi_lista SOCKET DATABASE THREADS
 *
 * Each thread keeps its own connection and compiled statement and answers with a
 * Content-Length, as a hand-written FastCGI page of this kind would. magazinesite/bench/wrk.sh
 * builds and starts it, and checks that its pages are byte for byte the site's.
 */
#include <fcgiapp.h>
#include <pthread.h>
#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

static int listen_socket;
static const char* database;

static const char kHead[] =
    "<html><body><p>Seleccione la revista a consultar</p><p><form method=post action=\"Consulta\">"
    "Identificador de la revista a consultar <br><input type=\"text\" name=\"ID_REVISTA\" size=25>"
    "<input type=\"submit\" value=\"Aceptar\"></form></p><hr>";
static const char kTail[] = "</body></html>";

typedef struct {
  char* data;
  size_t size, capacity;
} Buffer;

static void reserve(Buffer* b, size_t more) {
  if (b->size + more <= b->capacity) return;
  size_t capacity = b->capacity ? b->capacity : 4096;
  while (capacity < b->size + more) capacity *= 2;
  b->data = realloc(b->data, capacity);
  if (!b->data) abort();
  b->capacity = capacity;
}

static void append(Buffer* b, const char* p, size_t n) {
  reserve(b, n);
  memcpy(b->data + b->size, p, n);
  b->size += n;
}

/* UTF-8 as Windows-1252: the Latin-1 range maps to itself, anything else becomes '?'. */
static void append_ansi(Buffer* b, const unsigned char* p, size_t n) {
  reserve(b, n);
  for (size_t i = 0; i < n;) {
    unsigned char c = p[i];
    if (c < 0x80) {
      b->data[b->size++] = (char)c;
      i += 1;
    } else if ((c & 0xE0) == 0xC0 && i + 1 < n) {
      unsigned code = (unsigned)(c & 0x1F) << 6 | (p[i + 1] & 0x3F);
      b->data[b->size++] = code >= 0xA0 && code <= 0xFF ? (char)code : '?';
      i += 2;
    } else {
      b->data[b->size++] = '?';
      i += 1;
      while (i < n && (p[i] & 0xC0) == 0x80) ++i;
    }
  }
}

static void* serve(void* unused) {
  (void)unused;
  sqlite3* db = NULL;
  sqlite3_stmt* stmt = NULL;
  if (sqlite3_open_v2(database, &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, NULL) != SQLITE_OK ||
      sqlite3_prepare_v3(db, "SELECT ID_REVISTA, Titulo, Numero FROM Revistas ORDER BY rowid", -1,
                         SQLITE_PREPARE_PERSISTENT, &stmt, NULL) != SQLITE_OK) {
    fprintf(stderr, "fcgi_lista: %s\n", db ? sqlite3_errmsg(db) : "out of memory");
    exit(1);
  }
  FCGX_Request request;
  FCGX_InitRequest(&request, listen_socket, 0);
  Buffer page = {0};
  while (FCGX_Accept_r(&request) >= 0) {
    page.size = 0;
    append(&page, kHead, sizeof kHead - 1);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      append(&page, "<p>", 3);
      append_ansi(&page, sqlite3_column_text(stmt, 0), (size_t)sqlite3_column_bytes(stmt, 0));
      append(&page, "->", 2);
      append_ansi(&page, sqlite3_column_text(stmt, 1), (size_t)sqlite3_column_bytes(stmt, 1));
      char number[16];
      int n = snprintf(number, sizeof number, " %d</p>", sqlite3_column_int(stmt, 2));
      append(&page, number, (size_t)n);
    }
    sqlite3_reset(stmt);
    append(&page, kTail, sizeof kTail - 1);
    FCGX_FPrintF(request.out, "Content-Type: text/html\r\nContent-Length: %lu\r\n\r\n", (unsigned long)page.size);
    FCGX_PutStr(page.data, (int)page.size, request.out);
    FCGX_Finish_r(&request);
  }
  return NULL;
}

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: fcgi_lista SOCKET DATABASE THREADS\n");
    return 2;
  }
  database = argv[2];
  int threads = atoi(argv[3]);
  if (threads < 1) threads = 1;
  FCGX_Init();
  listen_socket = FCGX_OpenSocket(argv[1], 1024);
  if (listen_socket < 0) {
    fprintf(stderr, "fcgi_lista: cannot listen on %s\n", argv[1]);
    return 1;
  }
  chmod(argv[1], 0666); /* nginx's workers run as another user */
  pthread_t* ids = calloc((size_t)threads, sizeof *ids);
  for (int i = 0; i < threads; ++i) pthread_create(&ids[i], NULL, serve, NULL);
  for (int i = 0; i < threads; ++i) pthread_join(ids[i], NULL);
  return 0;
}
