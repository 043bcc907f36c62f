/*
 * Maps MCI error codes to fixed English sentences through one compile-time table. error_text
 * searches the table and hands out a view of the stored literal, with an empty view meaning that
 * the code has no entry. mciGetErrorStringA builds on that lookup: it copies the sentence into the
 * caller's buffer, cut to fit, and turns the empty view into a zero result. The table is constant
 * and nothing else is kept between calls, so both functions may run on several threads at once.
 */
#include "platform/mci/error_texts.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/mci/driver/mci_errors.h"

namespace platform::mci {
namespace {

struct ErrorText {
  MCIERROR code;
  // Points at a string literal, which lives as long as the program, so views handed out by
  // error_text stay valid. It must not be empty, because callers read an empty text as an unknown
  // code.
  std::string_view text;
};

// Entries may stand in any order, as the lookup is a linear search and not a binary one.
// std::to_array counts them, so a new code needs just its own line here. Should a code appear
// twice, the build still succeeds and the earlier entry is the one found.
constexpr auto error_texts = std::to_array<ErrorText>({
    {.code = 0, .text = "The command was carried out without error."},
    {.code = MCIERR_INVALID_DEVICE_ID, .text = "No open device has this device ID."},
    {.code = MCIERR_UNRECOGNIZED_KEYWORD,
     .text = "The command contains a word that this device does not know for the command."},
    {.code = MCIERR_UNRECOGNIZED_COMMAND, .text = "The command is not one that MCI knows."},
    {.code = MCIERR_HARDWARE,
     .text = "The device could not do it: the drive reported a fault, the position is in a "
             "data track, or there is no sound output."},
    {.code = MCIERR_INVALID_DEVICE_NAME,
     .text = "No open device has this name or alias, and it is not a known device type."},
    {.code = MCIERR_OUT_OF_MEMORY, .text = "There was not enough memory to carry out the command."},
    {.code = MCIERR_DEVICE_OPEN,
     .text = "This device name is already in use. Open the device under an alias of its own."},
    {.code = MCIERR_CANNOT_LOAD_DRIVER,
     .text = "The driver for this device type could not be loaded."},
    {.code = MCIERR_MISSING_COMMAND_STRING, .text = "The command string is empty."},
    {.code = MCIERR_PARAM_OVERFLOW,
     .text = "The reply did not fit into the return buffer. Pass a larger buffer."},
    {.code = MCIERR_MISSING_STRING_ARGUMENT, .text = "A word that needs a text after it got none."},
    {.code = MCIERR_BAD_INTEGER, .text = "A number in the command is malformed or too large."},
    {.code = MCIERR_PARSER_INTERNAL, .text = "The command parser failed internally."},
    {.code = MCIERR_DRIVER_INTERNAL, .text = "The device driver failed internally."},
    {.code = MCIERR_MISSING_PARAMETER, .text = "The command lacks an item or a value it needs."},
    {.code = MCIERR_UNSUPPORTED_FUNCTION,
     .text = "The device knows this action but cannot carry it out."},
    {.code = MCIERR_FILE_NOT_FOUND, .text = "The file or drive was not found."},
    {.code = MCIERR_DEVICE_NOT_READY,
     .text = "The device is not ready. Wait for the disc to be read, or insert one."},
    {.code = MCIERR_INTERNAL, .text = "MCI could not start up."},
    {.code = MCIERR_DRIVER, .text = "The device driver reported a problem it did not describe."},
    {.code = MCIERR_CANNOT_USE_ALL,
     .text = "The device name \"all\" cannot be used with this command."},
    {.code = MCIERR_MULTIPLE, .text = "The command failed on more than one of the devices."},
    {.code = MCIERR_EXTENSION_NOT_FOUND,
     .text = "No device type is known for this file name extension."},
    {.code = MCIERR_OUTOFRANGE,
     .text = "A value is outside the range the device allows, such as a position past the end."},
    {.code = MCIERR_FLAGS_NOT_COMPATIBLE,
     .text = "The command combines words that exclude each other."},
    {.code = MCIERR_FILE_NOT_SAVED, .text = "The file could not be saved."},
    {.code = MCIERR_DEVICE_TYPE_REQUIRED,
     .text = "The device was not found. Name its device type with the element."},
    {.code = MCIERR_DEVICE_LOCKED,
     .text = "The device is being closed. Try the command again in a moment."},
    {.code = MCIERR_DUPLICATE_ALIAS, .text = "This alias is already in use by this program."},
    {.code = MCIERR_BAD_CONSTANT,
     .text = "A value word in the command is not one this setting takes."},
    {.code = MCIERR_MUST_USE_SHAREABLE,
     .text =
         "The device is in use without sharing. Every program using it must open it shareable."},
    {.code = MCIERR_MISSING_DEVICE_NAME, .text = "The command names no device."},
    {.code = MCIERR_BAD_TIME_FORMAT, .text = "This time format is not one the device offers."},
    {.code = MCIERR_NO_CLOSING_QUOTE, .text = "A quoted text in the command has no closing quote."},
    {.code = MCIERR_DUPLICATE_FLAGS, .text = "A word or value is given twice in the command."},
    {.code = MCIERR_INVALID_FILE,
     .text = "The drive or file cannot be played: it is no CD drive or disc image, or may not be "
             "opened."},
    {.code = MCIERR_NULL_PARAMETER_BLOCK,
     .text = "The command message needs a parameter block but got none."},
    {.code = MCIERR_UNNAMED_RESOURCE, .text = "An element without a name cannot be used here."},
    {.code = MCIERR_NEW_REQUIRES_ALIAS, .text = "The device name \"new\" needs an alias."},
    {.code = MCIERR_NOTIFY_ON_AUTO_OPEN,
     .text = "Notify cannot be used with a device opened just for this command. Open it first."},
    {.code = MCIERR_NO_ELEMENT_ALLOWED,
     .text = "This device does not take a file or element name."},
    {.code = MCIERR_NONAPPLICABLE_FUNCTION,
     .text = "The command cannot be carried out in the device's present state."},
    {.code = MCIERR_ILLEGAL_FOR_AUTO_OPEN,
     .text =
         "This command cannot be used with a device opened just for it. Open the device first."},
    {.code = MCIERR_FILENAME_REQUIRED, .text = "A valid file name is needed."},
    {.code = MCIERR_EXTRA_CHARACTERS,
     .text = "A quoted text is followed by other characters. Put a blank after the closing quote."},
    // The one device type is cdaudio, and this is what it answers when it finds no drive.
    {.code = MCIERR_DEVICE_NOT_INSTALLED,
     .text = "No CD drive was found. Connect a CD drive, or open a disc image from the command "
             "line: cdplayer disc.cue"},
    {.code = MCIERR_GET_CD, .text = "The current folder could not be read."},
    {.code = MCIERR_SET_CD, .text = "The folder could not be changed."},
    {.code = MCIERR_SET_DRIVE, .text = "The drive could not be changed."},
    {.code = MCIERR_DEVICE_LENGTH, .text = "The device or driver name is too long."},
    {.code = MCIERR_DEVICE_ORD_LENGTH, .text = "The device or driver name is too long."},
    {.code = MCIERR_NO_INTEGER, .text = "This value must be a whole number."},
    {.code = MCIERR_NO_IDENTITY, .text = "The disc in the drive has no identity that can be read."},
});

// Keeps the promise of the header at compile time: a text has at most 127 characters, so with its
// NUL it fits a 128-byte buffer uncut. Adjacent literals in an entry are joined before this check
// and count as one text. A longer text stops the build.
static_assert(std::ranges::all_of(error_texts,
                                  [](const ErrorText& e) { return e.text.size() < 128; }));

}  // namespace

// Code 0 is an ordinary entry and gives a sentence too, so test the result for emptiness rather
// than the code for zero to learn whether a text exists.
std::string_view error_text(MCIERROR error) {
  // The projection makes the search compare the code member alone, so a bare MCIERROR can be
  // looked up without building an ErrorText.
  const auto* found = std::ranges::find(error_texts, error, &ErrorText::code);
  // The empty view has a null data pointer, unlike the views of table entries. Callers must check
  // its size before they pass the pointer on.
  return found == error_texts.end() ? std::string_view{} : found->text;
}

// The result tells whether the code is known, not whether the whole text fitted: a cut text still
// returns 1.
BOOL mciGetErrorStringA(MCIERROR error, char* text, UINT text_size) {
  // Without room for even the NUL nothing is written, and the answer is 0 even for a known code.
  // This check must come first, since text_size - 1 is unsigned and would wrap to a huge length
  // for a size of 0.
  if (text == nullptr || text_size == 0) return 0;
  const std::string_view description = error_text(error);
  // One character is held back for the NUL. With code 0 and a buffer of 12, 11 characters are
  // copied and the caller gets "The command"; with a buffer of 1 the length is 0 and only the NUL
  // is written. The explicit size_t is needed because the two arguments may differ in type.
  const size_t length = std::min<size_t>(description.size(), text_size - 1);
  // For an unknown code the source pointer is null, which memcpy does not allow even for a length
  // of 0.
  if (length > 0) std::memcpy(text, description.data(), length);
  // Runs for unknown codes as well, so the caller's buffer never keeps an older text. The index is
  // at most text_size - 1.
  text[length] = '\0';
  return description.empty() ? 0 : 1;
}

}  // namespace platform::mci
