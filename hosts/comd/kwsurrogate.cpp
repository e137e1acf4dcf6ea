// kwsurrogate: the process in which the activation service runs the in-process servers of one
// AppID for remote clients.
//
//   kwsurrogate --appid {A}      (started by kwcomd, its private socket as descriptor 3)
//
// It serves the Surrogate interface on that socket: `create` makes an object of a registered
// class through the ordinary in-process activation (the library comes from this machine's
// registry, never from the network) and hands out a RemoteObject for it, whose calls run through
// the stub built from the interface's type information, on the main thread (the apartment).
// Objects live while some client holds their capability; the process ends when the service's
// connection closes.
#include <capnp/rpc-twoparty.h>
#include <kj/async-io.h>

#include <cstdio>
#include <cstring>

#include "ToolOptions.h"
#include "com/Activation.h"
#include "com/Remote.h"
#include "comrpc/BatchedStream.h"
#include "comrpc/Runtime.h"

namespace {

using com::HRESULT;

// Whether objects of `clsid` can be handed out as `iid`: the object answers it and this
// machine's type information marshals it.
HRESULT CanHandOut(const com::ComPtr<com::IUnknown>& object, const com::CLSID& clsid, const com::IID& iid) {
  if (iid != com::IUnknown::Iid && !com::remote::IsLateBoundInterface(clsid, iid)) {
    com::ComPtr<com::ITypeInfo> info;
    if (com::remote::FindMarshalTypeInfo(clsid, iid, info.ReleaseAndGetAddressOf()) != com::S_OK) return com::E_NOINTERFACE;
  }
  com::ComPtr<com::IUnknown> itf;
  return object->QueryInterface(iid, itf.PutVoid());
}

class SurrogateImpl final : public comrpc::Surrogate::Server {
 protected:
  // The object is made in the apartment, where its calls will run, and handed out from the loop.
  kj::Promise<void> create(CreateContext context) override {
    auto params = context.getParams();
    com::CLSID clsid{};
    com::IID iid{};
    if (!comrpc::GetGuid(params.getClsid(), clsid) || !comrpc::GetGuid(params.getIid(), iid)) {
      context.getResults().setHresult(com::E_INVALIDARG);
      return kj::READY_NOW;
    }
    struct Made {
      HRESULT hr = com::S_OK;
      const char* reason = "";
      com::IUnknown* object = nullptr;  // one reference, passed from the apartment to the loop
    };
    auto done = kj::newPromiseAndCrossThreadFulfiller<Made>();
    auto fulfiller = std::make_shared<kj::Own<kj::CrossThreadPromiseFulfiller<Made>>>(kj::mv(done.fulfiller));
    comrpc::apartment::Post([clsid, iid, fulfiller] {
      Made m;
      com::ComPtr<com::IUnknown> object;
      m.hr = com::CoCreateInstance(clsid, nullptr, com::CLSCTX_INPROC_SERVER, com::IUnknown::Iid, object.PutVoid());
      if (com::FAILED(m.hr)) m.reason = "the class cannot be created on the server";
      else if (m.hr = CanHandOut(object, clsid, iid); com::FAILED(m.hr))
        m.reason = "the object does not offer that interface with type information";
      if (com::SUCCEEDED(m.hr)) m.object = object.Detach();
      (*fulfiller)->fulfill(kj::mv(m));
    });
    return done.promise.then([context, clsid](Made m) mutable {
      auto results = context.getResults();
      results.setHresult(m.hr);
      results.setReason(m.reason);
      auto object = com::ComPtr<com::IUnknown>::Attach(m.object);
      if (com::SUCCEEDED(m.hr)) results.setObject(comrpc::Export(std::move(object), clsid));
    });
  }

  kj::Promise<void> count(CountContext context) override {
    context.getResults().setObjects(comrpc::ExportedObjects());
    return kj::READY_NOW;
  }
};

}  // namespace

namespace {

const char kHelp[] =
    "usage: kwsurrogate [--fd N]\n"
    "\n"
    "The surrogate process that kwcomd starts for remote activation: it loads in-process COM\n"
    "servers and serves their objects over the connection on descriptor N (3 by default).\n"
    "\n"
    "It is started by kwcomd alone; run by hand it waits for kwcomd's requests on that descriptor.\n";

}  // namespace

int main(int argc, char** argv) {
  if (auto answered = tool::AnswerHelpOrVersion(argc, argv, "kwsurrogate", kHelp)) return *answered;
  int fd = 3;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--fd") == 0) fd = std::atoi(argv[i + 1]);
  com::CoInitialize(nullptr);
  comrpc::Loop::Get().StopAtExit();
  // The connection to the service lives on the transport's loop; the calls of its clients run on
  // this thread, the apartment's, until the service goes.
  std::string failure;
  std::shared_ptr<comrpc::Connection> service;
  comrpc::Loop::Get().Run([&] {
    try {
      service = std::make_shared<comrpc::Connection>();
      service->stream = kj::heap<comrpc::BatchedStream>(
          comrpc::Loop::Get().Io().lowLevelProvider->wrapSocketFd(fd, kj::LowLevelAsyncIoProvider::TAKE_OWNERSHIP));
      service->network = kj::heap<capnp::TwoPartyVatNetwork>(*service->stream, capnp::rpc::twoparty::Side::SERVER,
                                                             comrpc::ReaderLimits());
      service->rpc = kj::heap(capnp::makeRpcServer(*service->network, kj::heap<SurrogateImpl>()));
      service->rpc->setFlowLimit(comrpc::kCallFlowLimitWords);
      service->watch = service->network->onDisconnect()
                           .then([] { comrpc::apartment::Quit(); }, [](kj::Exception&&) { comrpc::apartment::Quit(); })
                           .eagerlyEvaluate(nullptr);
    } catch (const kj::Exception& e) {
      failure = e.getDescription().cStr();
    }
  });
  if (!failure.empty()) {
    std::fprintf(stderr, "kwsurrogate: %s\n", failure.c_str());
    return 1;
  }
  comrpc::apartment::Serve();
  comrpc::Loop::Get().Run([&] { service.reset(); });
  comrpc::apartment::Drain();  // the objects its clients held
  return 0;
}
