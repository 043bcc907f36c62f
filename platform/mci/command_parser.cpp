/*
 * Turns a command string into a Request by walking its tokens once, left to right. The first token
 * picks a row of the command table, the second names the device, and a file name may follow; the
 * rest must be keywords. Each keyword is checked against those seen before it, reads its own
 * arguments and stores them through its apply function. The required group and the row's own check
 * need the whole string, so they come last.
 */
#include "platform/mci/command_parser.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include "platform/mci/command_table.h"
#include "platform/mci/driver/mci_errors.h"
#include "platform/mci/text.h"
#include "platform/mci/tokenizer.h"

namespace platform::mci {
namespace {

// How many tokens from `at` the keyword's words cover, or 0 when they do not match.
size_t match_words(std::string_view words, const std::vector<Token>& tokens, size_t at) {
  size_t count = 0;
  while (!words.empty()) {
    const size_t blank = words.find(' ');
    const std::string_view word = words.substr(0, blank);
    if (at + count >= tokens.size()) return 0;
    const Token& token = tokens[at + count];
    // A quoted token never matches a keyword, so `seek cd to "start"` reads start as a position
    // rather than as part of `to start`.
    if (token.quoted || !equals_ignoring_case(token.text, word)) return 0;
    ++count;
    words = blank == std::string_view::npos ? std::string_view{} : words.substr(blank + 1);
  }
  return count;
}

struct Match {
  const KeywordSpec* keyword = nullptr;
  size_t length = 0;
};

// Keeps the match that covers the most tokens: in `seek cd to start`, `to` covers one and `to
// start` two, so the latter wins wherever it stands in the table. On a tie the earlier one stays.
void find_longest(std::span<const KeywordSpec> keywords, const std::vector<Token>& tokens,
                  size_t at, Match& best) {
  for (const KeywordSpec& keyword : keywords) {
    const size_t length = match_words(keyword.words, tokens, at);
    if (length > best.length) best = {.keyword = &keyword, .length = length};
  }
}

// The whole text must be one number within int32_t: `12x` stops short of the end and `3000000000`
// is out of range, and both are refused.
MCIERROR parse_integer(std::string_view text, int32_t& value) {
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // from_chars takes a leading '-' but no '+' and no blanks, which is the rule we want.
  if (text.empty() || error != std::errc{} || stop != end) return MCIERR_BAD_INTEGER;
  return 0;
}

// Takes one token and moves `at` past it, quoted or not, so a word that is also a keyword can be a
// value: `alias wait` gives the alias wait.
MCIERROR read_argument(const ArgSpec& spec, const std::vector<Token>& tokens, size_t& at,
                       ArgValue& value) {
  if (at >= tokens.size()) {
    return spec.kind == ArgKind::text ? MCIERR_MISSING_STRING_ARGUMENT : MCIERR_MISSING_PARAMETER;
  }
  const std::string& text = tokens[at++].text;
  switch (spec.kind) {
    case ArgKind::none:
      return 0;
    case ArgKind::integer:
      return parse_integer(text, value.integer);
    case ArgKind::text:
      value.text = text;
      return 0;
    // Stays text because its meaning depends on the session's time format, which is not known
    // here.
    case ArgKind::position:
      if (text.empty()) return MCIERR_BAD_INTEGER;
      value.text = text;
      return 0;
    case ArgKind::constant: {
      const auto found = std::ranges::find_if(
          spec.constants, [&](const Constant& c) { return equals_ignoring_case(c.name, text); });
      if (found == spec.constants.end()) return spec.bad_value;
      value.constant = found->value;
      return 0;
    }
  }
  return MCIERR_PARSER_INTERNAL;
}

struct Seen {
  std::string_view slot;
  std::string_view group;
};

}  // namespace

MCIERROR parse_command_string(std::string_view command, Request& request) {
  std::vector<Token> tokens;
  if (const MCIERROR error = tokenize(command, tokens)) return error;
  if (tokens.empty()) return MCIERR_MISSING_COMMAND_STRING;

  const CommandSpec* spec = find_command(to_lower(tokens[0].text));
  if (spec == nullptr || tokens[0].quoted) return MCIERR_UNRECOGNIZED_COMMAND;
  if (tokens.size() < 2) return MCIERR_MISSING_DEVICE_NAME;

  // Errors before this point leave the caller's request untouched; later ones may leave it partly
  // filled.
  request = Request{};
  request.kind = spec->kind;
  request.command.verb = spec->verb;
  request.device = tokens[1].text;

  std::vector<Seen> seen;
  size_t at = 2;
  if (spec->takes_file) {
    if (at >= tokens.size() || tokens[at].text.empty()) return MCIERR_FILENAME_REQUIRED;
    request.command.element = tokens[at++].text;
  }
  while (at < tokens.size()) {
    Match match;
    find_longest(spec->keywords, tokens, at, match);
    find_longest(common_keywords(), tokens, at, match);
    if (match.keyword == nullptr) return MCIERR_UNRECOGNIZED_KEYWORD;
    const KeywordSpec& keyword = *match.keyword;
    at += match.length;

    const std::string_view slot = keyword.slot.empty() ? keyword.words : keyword.slot;
    if (std::ranges::find(seen, slot, &Seen::slot) != seen.end()) return MCIERR_DUPLICATE_FLAGS;
    // Keywords outside any group have an empty group name; without the first test, `wait` and
    // `notify` would clash in a command that has no exclusive group.
    if (!spec->exclusive_group.empty() && keyword.group == spec->exclusive_group &&
        std::ranges::find(seen, keyword.group, &Seen::group) != seen.end()) {
      return MCIERR_FLAGS_NOT_COMPATIBLE;
    }
    seen.push_back({.slot = slot, .group = keyword.group});

    std::array<ArgValue, 2> values;
    for (size_t i = 0; i < keyword.args.size() && keyword.args[i].kind != ArgKind::none; ++i) {
      if (const MCIERROR error = read_argument(keyword.args[i], tokens, at, values[i])) {
        return error;
      }
    }
    keyword.apply(request, values);
  }

  if (!spec->required_group.empty() &&
      std::ranges::find(seen, spec->required_group, &Seen::group) == seen.end()) {
    return MCIERR_MISSING_PARAMETER;
  }
  return spec->check ? spec->check(request) : 0;
}

}  // namespace platform::mci
