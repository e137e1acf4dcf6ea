// Fuzz target of the registry file's parser (libFuzzer). Whatever the text, Parse either raises
// ERegistryException or gives a tree whose serialized text parses back to the same text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "com/Registry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string written;
  try {
    written = com::RegistryTree::Parse(text, "fuzz.reg").Serialize();
  } catch (const com::ERegistryException&) {
    return 0;
  }
  std::string again;
  try {
    again = com::RegistryTree::Parse(written, "fuzz.reg").Serialize();
  } catch (const com::ERegistryException& e) {
    std::fprintf(stderr, "the serialized tree does not parse: %s\n%s\n", e.Message().c_str(), written.c_str());
    std::abort();
  }
  if (again != written) {
    std::fprintf(stderr, "the serialized tree parses to another\n--- first\n%s\n--- then\n%s\n", written.c_str(),
                 again.c_str());
    std::abort();
  }
  return 0;
}
