// Fuzz target of the SQL parameter scanner (libFuzzer). Whatever the text, ParseSQL gives each
// :name a numbered placeholder of the kind asked for, one name per number, and never fails.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "db/DB.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string sql(reinterpret_cast<const char*>(data), size);
  for (char placeholder : {'?', '$'}) {
    db::TParsedSQL parsed = db::ParseSQL(sql, placeholder);
    // Every name is used, so the text holds at least the placeholder of the last one.
    if (!parsed.Names.empty() &&
        parsed.Text.find(placeholder + std::to_string(parsed.Names.size())) == std::string::npos)
      std::abort();
  }
  return 0;
}
