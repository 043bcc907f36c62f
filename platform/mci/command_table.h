#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/mci/mci.h"
#include "platform/mci/request.h"

// The one table that drives the command-string parser: every command, its keywords (one or more
// words), the typed arguments each keyword takes and what it sets in the Request.
namespace platform::mci {

enum class ArgKind { none, integer, text, position, constant };

struct Constant {
  std::string_view name;
  int value = 0;
};

struct ArgSpec {
  ArgKind kind = ArgKind::none;
  std::span<const Constant> constants = {};
  MCIERROR bad_value = 0;  // for constants: the error of a word that is not among them
};

struct ArgValue {
  int32_t integer = 0;
  std::string text;
  int constant = 0;
};

using ApplyKeyword = void (*)(Request& request, const std::array<ArgValue, 2>& args);

struct KeywordSpec {
  std::string_view words;  // lower case, single blanks: "time format"
  std::array<ArgSpec, 2> args = {};
  ApplyKeyword apply = nullptr;
  // Keywords with one slot may appear once in a command (empty: the words are the slot).
  std::string_view slot = {};
  // The command's required and exclusive groups refer to these.
  std::string_view group = {};
};

struct CommandSpec {
  std::string_view name;
  RequestKind kind = RequestKind::driver;
  Verb verb = Verb::status;
  std::span<const KeywordSpec> keywords;
  // At least one keyword of this group must be given (MISSING_PARAMETER otherwise).
  std::string_view required_group = {};
  // At most one keyword of this group may be given (FLAGS_NOT_COMPATIBLE otherwise).
  std::string_view exclusive_group = {};
  // Whether a file name follows the device, before any keyword (load's image); it goes to
  // Request::command.element. Missing: MCIERR_FILENAME_REQUIRED.
  bool takes_file = false;
  // Further checks once every keyword is read; null when there are none.
  MCIERROR (*check)(const Request& request) = nullptr;
};

// The command of this name (lower case), or null.
const CommandSpec* find_command(std::string_view name);

// The keywords every command takes: wait, notify, test.
std::span<const KeywordSpec> common_keywords();

// Every command, for tests that walk the table.
std::span<const CommandSpec> all_commands();

}  // namespace platform::mci
