// kwsurrogate: the process in which the activation service runs the in-process servers of one
// AppID for remote clients.
//
//   kwsurrogate --appid {A}      (started by kwcomd, its private socket as descriptor 3)
//
// It serves the Surrogate interface on that socket: `create` makes an object of a registered
// class through the ordinary in-process activation (the library comes from this machine's
// registry, never from the network) and hands out a RemoteObject for it, whose calls run through
// the stub built from the interface's type information. Objects live while some client holds
// their capability; the process ends when the service's connection closes.
#include <capnp/rpc-twoparty.h>
#include <kj/async-io.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>

#include "ToolOptions.h"
#include "com/Activation.h"
#include "com/Remote.h"
#include "comrpc/Wire.h"

namespace {

using com::HRESULT;

std::atomic<uint32_t> gObjects{0};

class RemoteObjectImpl final : public comrpc::RemoteObject::Server {
 public:
  RemoteObjectImpl(com::ComPtr<com::IUnknown> object, const com::CLSID& clsid) : object_(std::move(object)), clsid_(clsid) {
    ++gObjects;
  }
  ~RemoteObjectImpl() noexcept { --gObjects; }

  // The interface `iid` of the object with its stub; E_NOINTERFACE when either is missing.
  HRESULT Ensure(const com::IID& iid) {
    if (faces_.count(iid)) return com::S_OK;
    com::ComPtr<com::ITypeInfo> info;
    if (HRESULT hr = com::remote::FindMarshalTypeInfo(clsid_, iid, info.ReleaseAndGetAddressOf()); hr != com::S_OK)
      return com::E_NOINTERFACE;
    Face f;
    if (HRESULT hr = object_->QueryInterface(iid, f.itf.PutVoid()); com::FAILED(hr)) return hr;
    f.stub = std::make_unique<com::remote::InterfaceStub>(info.Get());
    faces_.emplace(iid, std::move(f));
    return com::S_OK;
  }

 protected:
  kj::Promise<void> call(CallContext context) override {
    auto params = context.getParams();
    com::IID iid{};
    com::remote::CallReply reply;
    if (!comrpc::GetGuid(params.getIid(), iid)) reply.Hr = com::E_INVALIDARG;
    else if (HRESULT hr = Ensure(iid); com::FAILED(hr)) reply.Hr = hr;
    else {
      Face& f = faces_.at(iid);
      reply = f.stub->Invoke(f.itf.Get(), params.getSlot(), comrpc::GetValues(params.getArgs()));
    }
    auto results = context.getResults();
    results.setHresult(reply.Hr);
    comrpc::PutValues(reply.Outs, results.initOuts(static_cast<unsigned>(reply.Outs.size())));
    if (reply.Error) {
      results.setHasError(true);
      auto e = results.initError();
      comrpc::PutText(reply.Error->Source, e.initSource(static_cast<unsigned>(reply.Error->Source.size())));
      comrpc::PutText(reply.Error->Description, e.initDescription(static_cast<unsigned>(reply.Error->Description.size())));
      comrpc::PutText(reply.Error->HelpFile, e.initHelpFile(static_cast<unsigned>(reply.Error->HelpFile.size())));
      e.setHelpContext(reply.Error->HelpContext);
      e.setIid(comrpc::GuidBytes(reply.Error->Iid));
    }
    return kj::READY_NOW;
  }

  kj::Promise<void> queryInterface(QueryInterfaceContext context) override {
    com::IID iid{};
    HRESULT hr = comrpc::GetGuid(context.getParams().getIid(), iid) ? Ensure(iid) : com::E_INVALIDARG;
    context.getResults().setHresult(hr);
    return kj::READY_NOW;
  }

 private:
  struct Face {
    com::ComPtr<com::IUnknown> itf;
    std::unique_ptr<com::remote::InterfaceStub> stub;
  };
  com::ComPtr<com::IUnknown> object_;
  com::CLSID clsid_;
  std::map<com::IID, Face> faces_;
};

class SurrogateImpl final : public comrpc::Surrogate::Server {
 protected:
  kj::Promise<void> create(CreateContext context) override {
    auto params = context.getParams();
    auto results = context.getResults();
    com::CLSID clsid{};
    com::IID iid{};
    if (!comrpc::GetGuid(params.getClsid(), clsid) || !comrpc::GetGuid(params.getIid(), iid)) {
      results.setHresult(com::E_INVALIDARG);
      return kj::READY_NOW;
    }
    com::ComPtr<com::IUnknown> object;
    HRESULT hr = com::CoCreateInstance(clsid, nullptr, com::CLSCTX_INPROC_SERVER, com::IUnknown::Iid, object.PutVoid());
    if (com::FAILED(hr)) {
      results.setHresult(hr);
      results.setReason("the class cannot be created on the server");
      return kj::READY_NOW;
    }
    auto impl = kj::heap<RemoteObjectImpl>(std::move(object), clsid);
    hr = impl->Ensure(iid);
    results.setHresult(hr);
    if (com::FAILED(hr)) {
      results.setReason("the object does not offer that interface with type information");
      return kj::READY_NOW;
    }
    results.setObject(kj::mv(impl));
    return kj::READY_NOW;
  }

  kj::Promise<void> count(CountContext context) override {
    context.getResults().setObjects(gObjects.load());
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
  try {
    auto io = kj::setupAsyncIo();
    auto stream = io.lowLevelProvider->wrapSocketFd(fd, kj::LowLevelAsyncIoProvider::TAKE_OWNERSHIP);
    capnp::TwoPartyVatNetwork network(*stream, capnp::rpc::twoparty::Side::SERVER, comrpc::ReaderLimits());
    auto rpc = capnp::makeRpcServer(network, kj::heap<SurrogateImpl>());
    network.onDisconnect().wait(io.waitScope);
  } catch (const kj::Exception& e) {
    std::fprintf(stderr, "kwsurrogate: %s\n", e.getDescription().cStr());
    return 1;
  }
  return 0;
}
