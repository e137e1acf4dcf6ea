// Fuzz target of the IDL parser (libFuzzer). Whatever the text, ParseIdl either raises
// EIdlError or gives a library whose types a type library can be built over.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "com/TypeLib.h"
#include "com/TypeLibModel.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    com::ComPtr<com::ITypeLib> lib = com::TypeLibFromIdl(text, "fuzz.idl");
    (void)lib->GetTypeInfoCount();
  } catch (const com::EIdlError&) {
  }
  return 0;
}
