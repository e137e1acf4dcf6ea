// Late binding against a direct call: Inserta through the dual interface's function table, the
// same member through IDispatch::Invoke by DISPID (type-library dispatch, arguments converted,
// native call through libffi), a read with an [out, retval] result, and GetIDsOfNames of one
// name.
#include <benchmark/benchmark.h>

#include "com/OleAuto.h"
#include "rtl/Resources.h"
#include "tallydispatch/TallyDispatch_TLB.h"

namespace {

using namespace com;
using TallyDispatch_TLB::IAutoEstadistica;

// One object of the server, loaded straight from bin/ (no registry involved).
IAutoEstadistica* Object() {
  static IAutoEstadistica* object = [] {
    rtl::HMODULE module = rtl::LoadLibrary(std::string(KW_BIN_DIR) + "/TallyDispatch.so");
    auto get =
        reinterpret_cast<HRESULT (*)(REFCLSID, REFIID, void**)>(rtl::GetProcAddress(module, "DllGetClassObject"));
    IClassFactory* factory = nullptr;
    IAutoEstadistica* e = nullptr;
    if (!get ||
        get(TallyDispatch_TLB::CLASS_AutoEstadistica, IClassFactory::Iid, reinterpret_cast<void**>(&factory)) != S_OK ||
        factory->CreateInstance(nullptr, IAutoEstadistica::Iid, reinterpret_cast<void**>(&e)) != S_OK)
      return static_cast<IAutoEstadistica*>(nullptr);
    factory->Release();
    return e;
  }();
  return object;
}

void BM_DirectInserta(benchmark::State& state) {
  IAutoEstadistica* p = Object();
  if (!p) return state.SkipWithError("no object");
  int32_t v = 0;
  for (auto _ : state) benchmark::DoNotOptimize(p->Inserta(v++));
}
BENCHMARK(BM_DirectInserta);

void BM_InvokeInserta(benchmark::State& state) {
  IDispatch* d = Object();
  if (!d) return state.SkipWithError("no object");
  VARIANT arg;
  VariantInit(&arg);
  arg.vt = VT_I4;
  DISPPARAMS params{&arg, nullptr, 1, 0};
  for (auto _ : state) {
    ++arg.lVal;
    benchmark::DoNotOptimize(d->Invoke(1, GUID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr));
  }
}
BENCHMARK(BM_InvokeInserta);

void BM_InvokeMaximo(benchmark::State& state) {
  IDispatch* d = Object();
  if (!d) return state.SkipWithError("no object");
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  VARIANT result;
  VariantInit(&result);
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        d->Invoke(2, GUID_NULL, 0, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr));
    benchmark::DoNotOptimize(result.lVal);
  }
}
BENCHMARK(BM_InvokeMaximo);

void BM_GetIDsOfNames(benchmark::State& state) {
  IDispatch* d = Object();
  if (!d) return state.SkipWithError("no object");
  LPOLESTR names[] = {const_cast<LPOLESTR>(u"Inserta")};
  DISPID id = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(d->GetIDsOfNames(GUID_NULL, names, 1, 0, &id));
    benchmark::DoNotOptimize(id);
  }
}
BENCHMARK(BM_GetIDsOfNames);

}  // namespace
