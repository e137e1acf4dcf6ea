// A COM client in C++: the statistics object of TallyHost.so through WidgetKit's wrapper
// TEstadistica, which creates the object by its class identifier from the registry (register
// the server first: kwregsvr TallyHost.so). The numbers of the command line go in; the largest,
// the smallest and the mean come out. With --machine the object is made on another machine,
// through its kwcomd (the wrapper's ConnectKind ckRemote and RemoteMachineName; the client's TLS
// files come from KW_COM_CLIENT_CA, KW_COM_CLIENT_CERT and KW_COM_CLIENT_KEY).
//
//   estadistica_cliente [--machine HOST[:PORT]] NUMBER…
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "widgetkit/TallyHost_TLB.h"

int main(int argc, char** argv) {
  int first = 1;
  const char* machine = nullptr;
  if (argc > 2 && std::strcmp(argv[1], "--machine") == 0) {
    machine = argv[2];
    first = 3;
  }
  if (argc <= first) {
    std::fprintf(stderr, "usage: estadistica_cliente [--machine HOST[:PORT]] NUMBER...\n");
    return 2;
  }
  try {
    TallyHost_TLB::TEstadistica estadistica(nullptr);
    if (machine) {
      estadistica.SetConnectKind(activex::ckRemote);
      estadistica.SetRemoteMachineName(machine);
    }
    estadistica.Connect();  // creates the object, or raises EOleSysError with the reason
    for (int i = first; i < argc; ++i) estadistica.Inserta(std::atoi(argv[i]));
    int32_t maximo = 0, minimo = 0, media = 0;
    estadistica.Maximo(&maximo);
    estadistica.Minimo(&minimo);
    com::HRESULT hr = estadistica.Media(&media);
    if (com::FAILED(hr)) {
      std::fprintf(stderr, "estadistica_cliente: Media failed with 0x%08X\n", static_cast<unsigned>(hr));
      return 1;
    }
    std::printf("maximo %d, minimo %d, media %d\n", maximo, minimo, media);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "estadistica_cliente: %s\n", rtl::AnsiToUtf8(e.what()).c_str());
    return 1;
  }
  return 0;
}
