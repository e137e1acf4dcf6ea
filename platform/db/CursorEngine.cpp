// What the database engines share: identifier quoting and the interface's defaults.
#include "db/CursorEngine.h"

namespace db {

CursorEngine::~CursorEngine() = default;

void CursorEngine::ReadValue(std::size_t, int, TValue&) {}

bool CursorEngine::IsDateField(std::size_t index) const {
  if (index >= static_cast<std::size_t>(owner_.FieldCount())) return false;
  TFieldType type = owner_.Fields(static_cast<int>(index))->DataType();
  return type == ftDate || type == ftTime || type == ftDateTime;
}

AnsiString QuoteIdentifier(const AnsiString& name) {
  AnsiString out = "\"";
  for (char c : name) {
    out += c;
    if (c == '"') out += '"';
  }
  return out + "\"";
}

}  // namespace db
