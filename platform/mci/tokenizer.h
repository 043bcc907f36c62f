#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/mci/mci.h"

namespace platform::mci {

struct Token {
  std::string text;
  bool quoted = false;  // a quoted token is always a value, never a keyword
};

// Splits a command string at white space. A token in double quotes may hold blanks; two quotes
// inside it stand for one, and "" is the empty text. Returns 0 or MCIERR_NO_CLOSING_QUOTE /
// MCIERR_EXTRA_CHARACTERS (text right after a closing quote).
MCIERROR tokenize(std::string_view command, std::vector<Token>& tokens);

}  // namespace platform::mci
