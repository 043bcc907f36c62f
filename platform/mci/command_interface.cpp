/*
 * Carries binary MCI messages through one table, whose rows give the flags a message accepts, a
 * function that turns flags and parameter block into a Request and, where there is a result, a
 * function that writes it back. send_command finds the row, refuses foreign flags, fills the parts
 * that messages share, builds, runs the request and then delivers. Build runs first and refuses a
 * null block wherever a deliver function will need one, so the deliver functions write through the
 * pointer without testing it again. No state is kept here between calls; the sysinfo builder reads
 * the shared device list.
 */
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string>

#include "platform/mci/c_boundary.h"
#include "platform/mci/driver/mci_errors.h"
#include "platform/mci/mci.h"
#include "platform/mci/mci_messages.h"
#include "platform/mci/runtime.h"

// mciSendCommandA: each message's flags and block become the same Request that a command string
// gives, and the outcome goes back into the block.
namespace platform::mci {
namespace {

using Build = MCIERROR (*)(DWORD_PTR flags, DWORD_PTR block, Request& request);
using Deliver = MCIERROR (*)(const Outcome& outcome, DWORD_PTR flags, DWORD_PTR block);

// One row of the message table. A row without its own kind is a driver command.
struct MessageSpec {
  UINT message = 0;
  RequestKind kind = RequestKind::driver;
  // Rows for requests that are not driver commands may leave this at its default, so a status verb
  // means something only together with the driver kind.
  Verb verb = Verb::status;
  DWORD_PTR flags = 0;  // what it takes beyond notify, wait and test
  Build build = nullptr;
  // Null when the message has no result to write; send_command then returns 0 as soon as the
  // request has succeeded.
  Deliver deliver = nullptr;
};

// The block arrives as a plain integer, so the message number is the only thing that tells its
// type. Each build and deliver pair must name the same block type.
template <typename Block>
Block* block_of(DWORD_PTR block) {
  return reinterpret_cast<Block*>(block);
}

// True when at least one bit of a combined mask is set, not when all are: has(flags, MCI_FROM |
// MCI_TO) holds for MCI_FROM alone.
bool has(DWORD_PTR flags, DWORD_PTR flag) { return (flags & flag) != 0; }

// Counts how many of several one-bit flags are set, which is how the builders tell none, exactly
// one and too many apart.
int count_of(DWORD_PTR flags, DWORD_PTR among) { return std::popcount(flags & among); }

// Copies text with its terminator or reports that it does not fit; it never hands back a shortened
// string.
MCIERROR copy_text(const std::string& text, char* out, DWORD size) {
  if (out == nullptr) return MCIERR_NULL_PARAMETER_BLOCK;
  // With no room at all not even the terminator can be written, so only an empty text counts as
  // delivered.
  if (size == 0) return text.empty() ? 0 : MCIERR_PARAM_OVERFLOW;
  // The terminator needs a byte too: "abc" has size 3, so a buffer of 3 overflows and one of 4
  // takes it. On overflow the caller finds an empty string instead of stale bytes.
  if (text.size() >= size) {
    out[0] = '\0';
    return MCIERR_PARAM_OVERFLOW;
  }
  std::memcpy(out, text.c_str(), text.size() + 1);
  return 0;
}

// For messages whose whole meaning lies in the verb and the common flags. It accepts a null block.
MCIERROR build_nothing(DWORD_PTR, DWORD_PTR, Request&) { return 0; }

// Works out which name to open. With an element, that is the device and the type only qualifies
// it; without one, the type itself is the device.
MCIERROR build_open(DWORD_PTR flags, DWORD_PTR block, Request& request) {
  const auto* parms = block_of<MCI_OPEN_PARMSA>(block);
  if (parms == nullptr) return MCIERR_NULL_PARAMETER_BLOCK;
  std::optional<std::string> type;
  // The id flag is tested before the string flag because both use lpstrDeviceType. When a caller
  // sets both, the field holds a number, and reading it as a string would follow a bad pointer.
  if (has(flags, MCI_OPEN_TYPE_ID)) {
    // Only the low 16 bits hold the device type, so 0x00020204 is compared as 0x0204.
    const auto number = reinterpret_cast<uintptr_t>(parms->lpstrDeviceType) & 0xFFFF;
    if (number != MCI_DEVTYPE_CD_AUDIO) return MCIERR_INVALID_DEVICE_NAME;
    type = "cdaudio";
  } else if (has(flags, MCI_OPEN_TYPE)) {
    if (parms->lpstrDeviceType == nullptr) return MCIERR_MISSING_STRING_ARGUMENT;
    type = parms->lpstrDeviceType;
  }
  if (has(flags, MCI_OPEN_ELEMENT)) {
    if (parms->lpstrElementName == nullptr) return MCIERR_MISSING_STRING_ARGUMENT;
    request.device = parms->lpstrElementName;
    // Stays empty when no type flag was given, so the request can tell an absent type from a named
    // one.
    request.type = type;
  } else if (type) {
    // With MCI_OPEN_TYPE_ID alone the request ends up with device "cdaudio" and no type.
    request.device = *type;
  } else {
    return MCIERR_MISSING_PARAMETER;
  }
  if (has(flags, MCI_OPEN_ALIAS)) {
    if (parms->lpstrAlias == nullptr) return MCIERR_MISSING_STRING_ARGUMENT;
    request.alias = parms->lpstrAlias;
  }
  request.shareable = has(flags, MCI_OPEN_SHAREABLE);
  return 0;
}

// The new id goes into the caller's block, where it is read for the messages that follow.
// build_open has already refused a null block.
MCIERROR deliver_open(const Outcome& outcome, DWORD_PTR, DWORD_PTR block) {
  block_of<MCI_OPEN_PARMSA>(block)->wDeviceID = outcome.device_id;
  return 0;
}

// Both ends are optional, so a bare play may come with a null block; the block is needed only when
// a flag says that one of its fields is filled.
MCIERROR build_play(DWORD_PTR flags, DWORD_PTR block, Request& request) {
  const auto* parms = block_of<MCI_PLAY_PARMS>(block);
  if (has(flags, MCI_FROM | MCI_TO) && parms == nullptr) return MCIERR_NULL_PARAMETER_BLOCK;
  // The position is stored as a number here, where a command string stores it as text. Fields
  // without their flag are not read, since the caller may have left them unset.
  if (has(flags, MCI_FROM)) request.command.from = uint32_t{parms->dwFrom};
  if (has(flags, MCI_TO)) request.command.to = uint32_t{parms->dwTo};
  return 0;
}

// Needs exactly one target. MCI_TO | MCI_SEEK_TO_END counts as 2 and is refused as incompatible,
// while no target at all is a missing parameter.
MCIERROR build_seek(DWORD_PTR flags, DWORD_PTR block, Request& request) {
  constexpr DWORD_PTR targets = MCI_TO | MCI_SEEK_TO_START | MCI_SEEK_TO_END;
  if (count_of(flags, targets) == 0) return MCIERR_MISSING_PARAMETER;
  if (count_of(flags, targets) > 1) return MCIERR_FLAGS_NOT_COMPATIBLE;
  request.command.to_start = has(flags, MCI_SEEK_TO_START);
  request.command.to_end = has(flags, MCI_SEEK_TO_END);
  // Only this target reads the block, so seeking to the start or end works with a null one.
  if (has(flags, MCI_TO)) {
    const auto* parms = block_of<MCI_SEEK_PARMS>(block);
    if (parms == nullptr) return MCIERR_NULL_PARAMETER_BLOCK;
    request.command.to = uint32_t{parms->dwTo};
  }
  return 0;
}

// Pairs a status code from the block with the item that the rest of the program uses.
struct ItemCode {
  DWORD code = 0;
  StatusItem item = StatusItem::mode;
};

// start_position is absent because it has no code of its own: it is asked for as position with
// MCI_STATUS_START.
constexpr auto status_items = std::to_array<ItemCode>({
    {.code = MCI_STATUS_LENGTH, .item = StatusItem::length},
    {.code = MCI_STATUS_POSITION, .item = StatusItem::position},
    {.code = MCI_STATUS_NUMBER_OF_TRACKS, .item = StatusItem::number_of_tracks},
    {.code = MCI_STATUS_MODE, .item = StatusItem::mode},
    {.code = MCI_STATUS_MEDIA_PRESENT, .item = StatusItem::media_present},
    {.code = MCI_STATUS_TIME_FORMAT, .item = StatusItem::time_format},
    {.code = MCI_STATUS_READY, .item = StatusItem::ready},
    {.code = MCI_STATUS_CURRENT_TRACK, .item = StatusItem::current_track},
    {.code = MCI_CDA_STATUS_TYPE_TRACK, .item = StatusItem::type_track},
});

// Finds the item by its code, then lets the start and track flags refine it. The block is required
// in any case, as it holds the item code and receives the answer.
MCIERROR build_status(DWORD_PTR flags, DWORD_PTR block, Request& request) {
  const auto* parms = block_of<MCI_STATUS_PARMS>(block);
  if (parms == nullptr) return MCIERR_NULL_PARAMETER_BLOCK;
  if (!has(flags, MCI_STATUS_ITEM)) return MCIERR_MISSING_PARAMETER;
  const auto* found = std::ranges::find(status_items, parms->dwItem, &ItemCode::code);
  if (found == status_items.end()) return MCIERR_UNSUPPORTED_FUNCTION;
  StatusItem item = found->item;
  if (has(flags, MCI_STATUS_START)) {
    // The start flag has a meaning only for the position of the whole medium. It is checked
    // against the item as first looked up, before that item is replaced.
    if (item != StatusItem::position || has(flags, MCI_TRACK)) return MCIERR_FLAGS_NOT_COMPATIBLE;
    item = StatusItem::start_position;
  }
  if (has(flags, MCI_TRACK)) {
    // takes_track decides here as it does in check_status for command strings, so both ways in
    // accept the same items with a track.
    if (!takes_track(item)) return MCIERR_FLAGS_NOT_COMPATIBLE;
    request.command.track = static_cast<int32_t>(parms->dwTrack);
  } else if (item == StatusItem::type_track) {
    // The type of a track cannot be asked for without saying which track, whereas items such as
    // length may go without one.
    return MCIERR_MISSING_PARAMETER;
  }
  request.command.status_item = item;
  return 0;
}

// The numeric answer is widened to the pointer-sized return field.
MCIERROR deliver_status(const Outcome& outcome, DWORD_PTR, DWORD_PTR block) {
  block_of<MCI_STATUS_PARMS>(block)->dwReturn = static_cast<DWORD_PTR>(outcome.value);
  return 0;
}

// Several settings may travel in one message, such as a time format together with
// MCI_SET_DOOR_OPEN. Contradictory pairs are refused, and a failure on the way leaves a
// half-filled request that send_command drops without running.
MCIERROR build_set(DWORD_PTR flags, DWORD_PTR block, Request& request) {
  constexpr DWORD_PTR settings =
      MCI_SET_TIME_FORMAT | MCI_SET_DOOR_OPEN | MCI_SET_DOOR_CLOSED | MCI_SET_AUDIO;
  const auto* parms = block_of<MCI_SET_PARMS>(block);
  if (!has(flags, settings)) return MCIERR_MISSING_PARAMETER;
  // The door flags carry their whole meaning themselves, so only the time format and the audio
  // channel need the block.
  if (has(flags, MCI_SET_TIME_FORMAT | MCI_SET_AUDIO) && parms == nullptr) {
    return MCIERR_NULL_PARAMETER_BLOCK;
  }
  if (has(flags, MCI_SET_DOOR_OPEN) && has(flags, MCI_SET_DOOR_CLOSED)) {
    return MCIERR_FLAGS_NOT_COMPATIBLE;
  }
  // With neither door flag, door_open is left untouched, so a message about something else does
  // not ask for the door to move.
  if (has(flags, MCI_SET_DOOR_OPEN)) request.command.door_open = true;
  if (has(flags, MCI_SET_DOOR_CLOSED)) request.command.door_open = false;
  if (has(flags, MCI_SET_TIME_FORMAT)) {
    switch (parms->dwTimeFormat) {
      case MCI_FORMAT_MILLISECONDS:
        request.command.time_format = TimeFormat::milliseconds;
        break;
      case MCI_FORMAT_MSF:
        request.command.time_format = TimeFormat::msf;
        break;
      case MCI_FORMAT_TMSF:
        request.command.time_format = TimeFormat::tmsf;
        break;
      default:
        return MCIERR_BAD_TIME_FORMAT;
    }
  }
  const int switches = count_of(flags, MCI_SET_ON | MCI_SET_OFF);
  if (switches > 1) return MCIERR_FLAGS_NOT_COMPATIBLE;
  // The audio flag and the on/off switch need each other. MCI_SET_AUDIO alone compares true with
  // false, and a door flag with MCI_SET_ON compares false with true; both are reported as a
  // missing parameter.
  if (has(flags, MCI_SET_AUDIO) != (switches == 1)) return MCIERR_MISSING_PARAMETER;
  if (has(flags, MCI_SET_AUDIO)) {
    switch (parms->dwAudio) {
      case MCI_SET_AUDIO_ALL:
        request.command.audio_channels = AudioChannels::all;
        break;
      case MCI_SET_AUDIO_LEFT:
        request.command.audio_channels = AudioChannels::left;
        break;
      case MCI_SET_AUDIO_RIGHT:
        request.command.audio_channels = AudioChannels::right;
        break;
      default:
        return MCIERR_OUTOFRANGE;
    }
    // Exactly one switch is known to be set by now, so the absence of MCI_SET_ON means off.
    request.command.audio_on = has(flags, MCI_SET_ON);
  }
  return 0;
}

// Accepts one item per message. Title and artist have no flag here and can be asked for only
// through a command string.
MCIERROR build_info(DWORD_PTR flags, DWORD_PTR block, Request& request) {
  constexpr DWORD_PTR items = MCI_INFO_PRODUCT | MCI_INFO_MEDIA_IDENTITY | MCI_INFO_MEDIA_UPC;
  if (block == 0) return MCIERR_NULL_PARAMETER_BLOCK;
  if (count_of(flags, items) == 0) return MCIERR_MISSING_PARAMETER;
  if (count_of(flags, items) > 1) return MCIERR_FLAGS_NOT_COMPATIBLE;
  // Just one of the three bits is set at this point, so when it is neither of the first two it
  // must be the UPC.
  request.command.info_item = has(flags, MCI_INFO_PRODUCT)          ? InfoItem::product
                              : has(flags, MCI_INFO_MEDIA_IDENTITY) ? InfoItem::identity
                                                                    : InfoItem::upc;
  return 0;
}

// The return buffer is tested only now, after the request has run; a null one makes copy_text
// report an error.
MCIERROR deliver_info(const Outcome& outcome, DWORD_PTR, DWORD_PTR block) {
  auto* parms = block_of<MCI_INFO_PARMSA>(block);
  return copy_text(outcome.text, parms->lpstrReturn, parms->dwRetSize);
}

// The same pairing as ItemCode, for device capabilities.
struct CapabilityCode {
  DWORD code = 0;
  CapabilityItem item = CapabilityItem::can_play;
};

// A code that is not listed is answered as an unsupported function, not as false.
constexpr auto capability_items = std::to_array<CapabilityCode>({
    {.code = MCI_GETDEVCAPS_CAN_RECORD, .item = CapabilityItem::can_record},
    {.code = MCI_GETDEVCAPS_HAS_AUDIO, .item = CapabilityItem::has_audio},
    {.code = MCI_GETDEVCAPS_HAS_VIDEO, .item = CapabilityItem::has_video},
    {.code = MCI_GETDEVCAPS_DEVICE_TYPE, .item = CapabilityItem::device_type},
    {.code = MCI_GETDEVCAPS_USES_FILES, .item = CapabilityItem::uses_files},
    {.code = MCI_GETDEVCAPS_COMPOUND_DEVICE, .item = CapabilityItem::compound_device},
    {.code = MCI_GETDEVCAPS_CAN_EJECT, .item = CapabilityItem::can_eject},
    {.code = MCI_GETDEVCAPS_CAN_PLAY, .item = CapabilityItem::can_play},
    {.code = MCI_GETDEVCAPS_CAN_SAVE, .item = CapabilityItem::can_save},
});

// The block both names the capability and receives the answer, so it may not be null. The item
// flag is required before dwItem is trusted to hold a code.
MCIERROR build_getdevcaps(DWORD_PTR flags, DWORD_PTR block, Request& request) {
  const auto* parms = block_of<MCI_GETDEVCAPS_PARMS>(block);
  if (parms == nullptr) return MCIERR_NULL_PARAMETER_BLOCK;
  if (!has(flags, MCI_GETDEVCAPS_ITEM)) return MCIERR_MISSING_PARAMETER;
  const auto* found = std::ranges::find(capability_items, parms->dwItem, &CapabilityCode::code);
  if (found == capability_items.end()) return MCIERR_UNSUPPORTED_FUNCTION;
  request.command.capability_item = found->item;
  return 0;
}

MCIERROR deliver_getdevcaps(const Outcome& outcome, DWORD_PTR, DWORD_PTR block) {
  block_of<MCI_GETDEVCAPS_PARMS>(block)->dwReturn = static_cast<DWORD_PTR>(outcome.value);
  return 0;
}

// Needs exactly one of key and off. MCI_BREAK_HWND does not count as a choice, so alone it is a
// missing parameter.
MCIERROR build_break(DWORD_PTR flags, DWORD_PTR block, Request& request) {
  const auto* parms = block_of<MCI_BREAK_PARMS>(block);
  if (count_of(flags, MCI_BREAK_KEY | MCI_BREAK_OFF) == 0) return MCIERR_MISSING_PARAMETER;
  if (count_of(flags, MCI_BREAK_KEY | MCI_BREAK_OFF) > 1) return MCIERR_FLAGS_NOT_COMPATIBLE;
  if (has(flags, MCI_BREAK_KEY | MCI_BREAK_HWND) && parms == nullptr) {
    return MCIERR_NULL_PARAMETER_BLOCK;
  }
  // MCI_BREAK_HWND is taken but not used: key presses reach us from every window alike.
  if (has(flags, MCI_BREAK_KEY)) request.break_key = parms->nVirtKey;
  request.break_off = has(flags, MCI_BREAK_OFF);
  return 0;
}

// Recasts the query so that it names its device by string, as a command string does. Relies on
// send_command having put the device id into the request before build is called.
MCIERROR build_sysinfo(DWORD_PTR flags, DWORD_PTR block, Request& request) {
  constexpr DWORD_PTR queries = MCI_SYSINFO_QUANTITY | MCI_SYSINFO_NAME | MCI_SYSINFO_INSTALLNAME;
  const auto* parms = block_of<MCI_SYSINFO_PARMSA>(block);
  if (parms == nullptr) return MCIERR_NULL_PARAMETER_BLOCK;
  if (count_of(flags, queries) == 0) return MCIERR_MISSING_PARAMETER;
  if (count_of(flags, queries) > 1) return MCIERR_FLAGS_NOT_COMPATIBLE;
  request.sysinfo_open = has(flags, MCI_SYSINFO_OPEN);
  // The install name belongs to an open device, so this query starts from the id; the other two
  // start from the device type in the block.
  if (has(flags, MCI_SYSINFO_INSTALLNAME)) {
    request.sysinfo_query = SysinfoQuery::installname;
    const auto device = devices().find(*request.device_id);
    if (!device) return MCIERR_INVALID_DEVICE_ID;
    request.device = device->name;
  } else {
    request.sysinfo_query =
        has(flags, MCI_SYSINFO_QUANTITY) ? SysinfoQuery::quantity : SysinfoQuery::name;
    request.sysinfo_number = static_cast<int32_t>(parms->dwNumber);
    if (parms->wDeviceType == MCI_DEVTYPE_CD_AUDIO) {
      request.device = "cdaudio";
    } else if (parms->wDeviceType == 0) {
      request.device = "all";
    } else {
      return MCIERR_INVALID_DEVICE_NAME;
    }
  }
  // The name now stands for the device, so the id must go: for quantity and name, the id passed in
  // was never looked up and need not belong to a device.
  request.device_id.reset();
  return 0;
}

// Writes a number or a text into the same buffer, depending on the flag that build_sysinfo
// accepted.
MCIERROR deliver_sysinfo(const Outcome& outcome, DWORD_PTR flags, DWORD_PTR block) {
  auto* parms = block_of<MCI_SYSINFO_PARMSA>(block);
  if (parms->lpstrReturn == nullptr) return MCIERR_NULL_PARAMETER_BLOCK;
  if (has(flags, MCI_SYSINFO_QUANTITY)) {
    // A quantity comes back as a number in the return buffer, not as text.
    const auto quantity = static_cast<DWORD>(outcome.value);
    if (parms->dwRetSize < sizeof quantity) return MCIERR_PARAM_OVERFLOW;
    // Copied as bytes because the return pointer is a char pointer and need not be aligned for a
    // DWORD.
    std::memcpy(parms->lpstrReturn, &quantity, sizeof quantity);
    return 0;
  }
  return copy_text(outcome.text, parms->lpstrReturn, parms->dwRetSize);
}

// The flags of a row must cover every flag its builder looks at, or send_command refuses the
// message before the builder runs. Message numbers must be unique, since the search stops at the
// first match.
constexpr auto messages = std::to_array<MessageSpec>({
    {.message = MCI_OPEN,
     .kind = RequestKind::open,
     .verb = Verb::open,
     .flags =
         MCI_OPEN_SHAREABLE | MCI_OPEN_ELEMENT | MCI_OPEN_ALIAS | MCI_OPEN_TYPE | MCI_OPEN_TYPE_ID,
     .build = build_open,
     .deliver = deliver_open},
    {.message = MCI_CLOSE, .kind = RequestKind::close, .verb = Verb::close, .build = build_nothing},
    {.message = MCI_PLAY, .verb = Verb::play, .flags = MCI_FROM | MCI_TO, .build = build_play},
    {.message = MCI_SEEK,
     .verb = Verb::seek,
     .flags = MCI_TO | MCI_SEEK_TO_START | MCI_SEEK_TO_END,
     .build = build_seek},
    {.message = MCI_STOP, .verb = Verb::stop, .build = build_nothing},
    {.message = MCI_PAUSE, .verb = Verb::pause, .build = build_nothing},
    {.message = MCI_RESUME, .verb = Verb::resume, .build = build_nothing},
    {.message = MCI_STATUS,
     .verb = Verb::status,
     .flags = MCI_STATUS_ITEM | MCI_STATUS_START | MCI_TRACK,
     .build = build_status,
     .deliver = deliver_status},
    {.message = MCI_SET,
     .verb = Verb::set,
     .flags = MCI_SET_DOOR_OPEN | MCI_SET_DOOR_CLOSED | MCI_SET_TIME_FORMAT | MCI_SET_AUDIO |
              MCI_SET_ON | MCI_SET_OFF,
     .build = build_set},
    {.message = MCI_INFO,
     .verb = Verb::info,
     .flags = MCI_INFO_PRODUCT | MCI_INFO_MEDIA_IDENTITY | MCI_INFO_MEDIA_UPC,
     .build = build_info,
     .deliver = deliver_info},
    {.message = MCI_GETDEVCAPS,
     .verb = Verb::capability,
     .flags = MCI_GETDEVCAPS_ITEM,
     .build = build_getdevcaps,
     .deliver = deliver_getdevcaps},
    {.message = MCI_BREAK,
     .kind = RequestKind::break_key,
     .flags = MCI_BREAK_KEY | MCI_BREAK_HWND | MCI_BREAK_OFF,
     .build = build_break},
    {.message = MCI_SYSINFO,
     .kind = RequestKind::sysinfo,
     .flags = MCI_SYSINFO_QUANTITY | MCI_SYSINFO_OPEN | MCI_SYSINFO_NAME | MCI_SYSINFO_INSTALLNAME,
     .build = build_sysinfo,
     .deliver = deliver_sysinfo},
});

// The order matters: flags are checked before anything reads the block, and the block is written
// only after a real, successful run.
MCIERROR send_command(MCIDEVICEID device, UINT message, DWORD_PTR flags, DWORD_PTR parameters) {
  const auto* spec = std::ranges::find(messages, message, &MessageSpec::message);
  if (spec == messages.end()) return MCIERR_UNRECOGNIZED_COMMAND;
  constexpr DWORD_PTR common = MCI_NOTIFY | MCI_WAIT | MCI_TEST;
  // Any bit left after removing the accepted ones is an error. MCI_PLAY with MCI_FROM |
  // MCI_SEEK_TO_END leaves MCI_SEEK_TO_END over and fails.
  if ((flags & ~(common | spec->flags)) != 0) return MCIERR_UNRECOGNIZED_KEYWORD;

  Request request;
  request.kind = spec->kind;
  request.command.verb = spec->verb;
  // Set for every message, before build, so that a builder can read it or clear it.
  request.device_id = device;
  request.wait = has(flags, MCI_WAIT);
  request.notify = has(flags, MCI_NOTIFY);
  request.test = has(flags, MCI_TEST);
  // The window to notify is named in the block, so a notification cannot be asked for without one,
  // even for messages that otherwise need no block.
  if (request.notify && parameters == 0) return MCIERR_NULL_PARAMETER_BLOCK;
  if (const MCIERROR error = spec->build(flags, parameters, request)) return error;
  // MCI parameter blocks begin with dwCallback, so the generic type can read it whatever the
  // message is.
  const HWND callback = parameters != 0 ? block_of<MCI_GENERIC_PARMS>(parameters)->dwCallback : 0;

  const Outcome outcome = run_request(request, callback);
  if (outcome.error != 0) return outcome.error;
  // A test run leaves the caller's result fields as they were.
  if (spec->deliver == nullptr || request.test) return 0;
  return spec->deliver(outcome, flags, parameters);
}

}  // namespace

// The work is passed in as a lambda so that whatever may throw, such as building strings, happens
// inside without_exceptions and not in this body.
MCIERROR mciSendCommandA(MCIDEVICEID device, UINT message, DWORD_PTR flags, DWORD_PTR parameters) {
  return without_exceptions([&] { return send_command(device, message, flags, parameters); });
}

}  // namespace platform::mci
