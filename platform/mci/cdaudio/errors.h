/*
 * Names numeric MCI results as typed constants that several source files can include without
 * duplicate definitions. The numbers belong to the MCI interface and callers may compare against
 * them, so an existing value must not be changed.
 */
#pragma once

#include "platform/mci/driver/driver.h"

// The MCI error numbers this driver answers with.
namespace platform::mci::cdaudio {

inline constexpr MCIERROR MCIERR_HARDWARE = 262;
inline constexpr MCIERROR MCIERR_BAD_INTEGER = 270;
inline constexpr MCIERROR MCIERR_DRIVER_INTERNAL = 272;
inline constexpr MCIERROR MCIERR_MISSING_PARAMETER = 273;
inline constexpr MCIERROR MCIERR_UNSUPPORTED_FUNCTION = 274;
inline constexpr MCIERROR MCIERR_FILE_NOT_FOUND = 275;
inline constexpr MCIERROR MCIERR_DEVICE_NOT_READY = 276;
inline constexpr MCIERROR MCIERR_OUTOFRANGE = 282;
inline constexpr MCIERROR MCIERR_MUST_USE_SHAREABLE = 291;
inline constexpr MCIERROR MCIERR_INVALID_FILE = 296;
inline constexpr MCIERROR MCIERR_DEVICE_NOT_INSTALLED = 306;
inline constexpr MCIERROR MCIERR_NO_IDENTITY = 350;

}  // namespace platform::mci::cdaudio
