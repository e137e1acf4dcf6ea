// What the database engines share: identifier quoting and the interface's defaults.
#include "db/CursorEngine.h"

namespace db {

CursorEngine::~CursorEngine() = default;

void CursorEngine::ReadValue(std::size_t, int, TValue&) {}

AnsiString QuoteIdentifier(const AnsiString& name) {
  AnsiString out = "\"";
  for (char c : name) {
    out += c;
    if (c == '"') out += '"';
  }
  return out + "\"";
}

}  // namespace db
