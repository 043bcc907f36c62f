/*
 * Gives the runtime and the drivers one set of error numbers, each the base plus a fixed offset.
 * Zero is not among them because it means success in an MCIERROR. The values are plain
 * compile-time constants, so code can compare them or hand them on without any lookup.
 */
#pragma once

#include <cstdint>

// The MCI error codes of our runtime: MCIERR_BASE plus the offsets of the other platform.
namespace platform::mci {

// Every code below moves with this base, while numbers written out elsewhere, such as the 291 in
// the driver contract, do not.
inline constexpr uint32_t MCIERR_BASE = 256;

inline constexpr uint32_t MCIERR_INVALID_DEVICE_ID = MCIERR_BASE + 1;
// Offsets are written out because they have gaps: 2, 4, 27, 29 and 57 to 93 have no constant here.
// Numbering the list consecutively would shift the later codes.
inline constexpr uint32_t MCIERR_UNRECOGNIZED_KEYWORD = MCIERR_BASE + 3;
inline constexpr uint32_t MCIERR_UNRECOGNIZED_COMMAND = MCIERR_BASE + 5;
inline constexpr uint32_t MCIERR_HARDWARE = MCIERR_BASE + 6;
// 263: the driver registry gives this for a type that is neither installed nor built in.
inline constexpr uint32_t MCIERR_INVALID_DEVICE_NAME = MCIERR_BASE + 7;
inline constexpr uint32_t MCIERR_OUT_OF_MEMORY = MCIERR_BASE + 8;
inline constexpr uint32_t MCIERR_DEVICE_OPEN = MCIERR_BASE + 9;
// 266: the type is known but its maker returned no driver; the CD driver also gives it when no
// audio sink opens.
inline constexpr uint32_t MCIERR_CANNOT_LOAD_DRIVER = MCIERR_BASE + 10;
inline constexpr uint32_t MCIERR_MISSING_COMMAND_STRING = MCIERR_BASE + 11;
inline constexpr uint32_t MCIERR_PARAM_OVERFLOW = MCIERR_BASE + 12;
inline constexpr uint32_t MCIERR_MISSING_STRING_ARGUMENT = MCIERR_BASE + 13;
inline constexpr uint32_t MCIERR_BAD_INTEGER = MCIERR_BASE + 14;
inline constexpr uint32_t MCIERR_PARSER_INTERNAL = MCIERR_BASE + 15;
inline constexpr uint32_t MCIERR_DRIVER_INTERNAL = MCIERR_BASE + 16;
// 273: a command lacks every keyword of its required group.
inline constexpr uint32_t MCIERR_MISSING_PARAMETER = MCIERR_BASE + 17;
inline constexpr uint32_t MCIERR_UNSUPPORTED_FUNCTION = MCIERR_BASE + 18;
inline constexpr uint32_t MCIERR_FILE_NOT_FOUND = MCIERR_BASE + 19;
inline constexpr uint32_t MCIERR_DEVICE_NOT_READY = MCIERR_BASE + 20;
inline constexpr uint32_t MCIERR_INTERNAL = MCIERR_BASE + 21;
inline constexpr uint32_t MCIERR_DRIVER = MCIERR_BASE + 22;
inline constexpr uint32_t MCIERR_CANNOT_USE_ALL = MCIERR_BASE + 23;
inline constexpr uint32_t MCIERR_MULTIPLE = MCIERR_BASE + 24;
inline constexpr uint32_t MCIERR_EXTENSION_NOT_FOUND = MCIERR_BASE + 25;
inline constexpr uint32_t MCIERR_OUTOFRANGE = MCIERR_BASE + 26;
// 284: the counterpart for too many keywords, when two come from one exclusive group.
inline constexpr uint32_t MCIERR_FLAGS_NOT_COMPATIBLE = MCIERR_BASE + 28;
inline constexpr uint32_t MCIERR_FILE_NOT_SAVED = MCIERR_BASE + 30;
inline constexpr uint32_t MCIERR_DEVICE_TYPE_REQUIRED = MCIERR_BASE + 31;
inline constexpr uint32_t MCIERR_DEVICE_LOCKED = MCIERR_BASE + 32;
inline constexpr uint32_t MCIERR_DUPLICATE_ALIAS = MCIERR_BASE + 33;
inline constexpr uint32_t MCIERR_BAD_CONSTANT = MCIERR_BASE + 34;
// 256 + 35 = 291, the number the driver contract names for a drive that sharing rules keep from
// being opened.
inline constexpr uint32_t MCIERR_MUST_USE_SHAREABLE = MCIERR_BASE + 35;
inline constexpr uint32_t MCIERR_MISSING_DEVICE_NAME = MCIERR_BASE + 36;
inline constexpr uint32_t MCIERR_BAD_TIME_FORMAT = MCIERR_BASE + 37;
inline constexpr uint32_t MCIERR_NO_CLOSING_QUOTE = MCIERR_BASE + 38;
inline constexpr uint32_t MCIERR_DUPLICATE_FLAGS = MCIERR_BASE + 39;
inline constexpr uint32_t MCIERR_INVALID_FILE = MCIERR_BASE + 40;
inline constexpr uint32_t MCIERR_NULL_PARAMETER_BLOCK = MCIERR_BASE + 41;
inline constexpr uint32_t MCIERR_UNNAMED_RESOURCE = MCIERR_BASE + 42;
inline constexpr uint32_t MCIERR_NEW_REQUIRES_ALIAS = MCIERR_BASE + 43;
inline constexpr uint32_t MCIERR_NOTIFY_ON_AUTO_OPEN = MCIERR_BASE + 44;
inline constexpr uint32_t MCIERR_NO_ELEMENT_ALLOWED = MCIERR_BASE + 45;
inline constexpr uint32_t MCIERR_NONAPPLICABLE_FUNCTION = MCIERR_BASE + 46;
inline constexpr uint32_t MCIERR_ILLEGAL_FOR_AUTO_OPEN = MCIERR_BASE + 47;
inline constexpr uint32_t MCIERR_FILENAME_REQUIRED = MCIERR_BASE + 48;
inline constexpr uint32_t MCIERR_EXTRA_CHARACTERS = MCIERR_BASE + 49;
// 306: the CD driver falls back to this when a source fails to open without giving an error number
// of its own.
inline constexpr uint32_t MCIERR_DEVICE_NOT_INSTALLED = MCIERR_BASE + 50;
inline constexpr uint32_t MCIERR_GET_CD = MCIERR_BASE + 51;
inline constexpr uint32_t MCIERR_SET_CD = MCIERR_BASE + 52;
inline constexpr uint32_t MCIERR_SET_DRIVE = MCIERR_BASE + 53;
inline constexpr uint32_t MCIERR_DEVICE_LENGTH = MCIERR_BASE + 54;
inline constexpr uint32_t MCIERR_DEVICE_ORD_LENGTH = MCIERR_BASE + 55;
inline constexpr uint32_t MCIERR_NO_INTEGER = MCIERR_BASE + 56;
// 350, the highest code of the runtime's own; driver codes start at 512, so the two ranges do not
// meet.
inline constexpr uint32_t MCIERR_NO_IDENTITY = MCIERR_BASE + 94;
// Codes from here on belong to a device driver.
inline constexpr uint32_t MCIERR_CUSTOM_DRIVER_BASE = MCIERR_BASE + 256;

}  // namespace platform::mci
