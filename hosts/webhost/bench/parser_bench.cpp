// Speed of the request parser: a browser's GET head, a small form POST, and a chunked body of
// 64 KiB, each parsed whole, as one read delivers them.
#include <benchmark/benchmark.h>

#include <string>

#include "HttpParser.h"

namespace {

using namespace webhost;

// Measures parsing throughput with Google Benchmark on three fixed inputs held in memory. Inputs
// and limits are prepared outside the timed loops, while the parse results or decoder are made
// anew in each pass, so no state carries over. Each benchmark reports bytes per second from the
// size of its raw input.
const std::string kBrowserGet =
    "GET /MagazineSite/TablaRevistas?orden=titulo HTTP/1.1\r\n"
    "Host: revistas.example.com\r\n"
    "User-Agent: Mozilla/5.0 (X11; Linux x86_64; rv:121.0) Gecko/20100101 Firefox/121.0\r\n"
    "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8\r\n"
    "Accept-Language: es-ES,es;q=0.8,en-US;q=0.5,en;q=0.3\r\n"
    "Accept-Encoding: gzip, deflate, br\r\n"
    "Connection: keep-alive\r\n"
    "Cookie: sesion=4f2a9c0e1b7d; tema=claro\r\n"
    "Upgrade-Insecure-Requests: 1\r\n"
    "\r\n";

// Content-Length must equal the body's size: "ID_REVISTA=RPP14" is 16 bytes.
const std::string kFormPost =
    "POST /MagazineSite/Consulta HTTP/1.1\r\nHost: revistas.example.com\r\n"
    "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 16\r\n\r\nID_REVISTA=RPP14";

void BM_BrowserGetHead(benchmark::State& state) {
  HttpLimits limits;
  for (auto _ : state) {
    RequestHead head;
    ParseResult r = ParseRequestHead(kBrowserGet, limits, head);
    // Keeps the optimizer from dropping a parse whose result is otherwise unused.
    benchmark::DoNotOptimize(r);
    benchmark::DoNotOptimize(head);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBrowserGet.size()));
}
BENCHMARK(BM_BrowserGetHead);

void BM_FormPostWhole(benchmark::State& state) {
  HttpLimits limits;
  for (auto _ : state) {
    WholeRequest w = ParseWholeRequest(kFormPost, limits);
    benchmark::DoNotOptimize(w);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFormPost.size()));
}
BENCHMARK(BM_FormPostWhole);

void BM_ChunkedBody64KiB(benchmark::State& state) {
  std::string chunked;
  // Chunk sizes are hexadecimal: 400 is 1024 bytes, and 64 such chunks make 65536.
  for (int i = 0; i < 64; ++i) chunked += "400\r\n" + std::string(1024, 'x') + "\r\n";
  chunked += "0\r\n\r\n";
  HttpLimits limits;
  std::string body;
  for (auto _ : state) {
    ChunkedDecoder decoder;
    // Feed gets the same string each time, so it must be emptied first.
    body.clear();
    ParseResult r = decoder.Feed(chunked, limits, body);
    benchmark::DoNotOptimize(r);
  }
  // Counts the framing too: 64 × 1031 + 5 = 65989 bytes per pass.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * chunked.size()));
}
BENCHMARK(BM_ChunkedBody64KiB);

}  // namespace

BENCHMARK_MAIN();
