/*
 * Splits a command in one forward pass, in which each round skips blanks and then reads one quoted
 * or plain token.
 */
#include "platform/mci/tokenizer.h"

#include "platform/mci/driver/mci_errors.h"

namespace platform::mci {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

MCIERROR tokenize(std::string_view command, std::vector<Token>& tokens) {
  tokens.clear();
  size_t at = 0;
  while (true) {
    while (at < command.size() && is_blank(command[at])) ++at;
    // An empty or blank command ends here with no tokens and no error.
    if (at == command.size()) return 0;
    Token token;
    if (command[at] == '"') {
      token.quoted = true;
      ++at;
      while (true) {
        if (at == command.size()) return MCIERR_NO_CLOSING_QUOTE;
        if (command[at] == '"') {
          // A doubled quote is text: "a""b" in quotes yields a"b.
          if (at + 1 < command.size() && command[at + 1] == '"') {
            token.text += '"';
            at += 2;
            continue;
          }
          ++at;
          break;
        }
        token.text += command[at++];
      }
      // Refuses "a"b. The tokens read before an error stay in the list.
      if (at < command.size() && !is_blank(command[at])) return MCIERR_EXTRA_CHARACTERS;
    } else {
      while (at < command.size() && !is_blank(command[at])) token.text += command[at++];
    }
    tokens.push_back(std::move(token));
  }
}

}  // namespace platform::mci
