// Prefix comparison without regard to case, for HTTP names and mount prefixes (ASCII letters
// only, as rtl::SameText compares them, so that no locale changes what matches).
#pragma once

#include <string_view>

#include "rtl/SysUtils.h"

namespace webhost {

inline bool StartsWithCaseless(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && rtl::SameText(s.substr(0, prefix.size()), prefix);
}

}  // namespace webhost
