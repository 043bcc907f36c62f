#pragma once

// Running a process under umockdev's preload library, which must be loaded from the start.

#include <string>

namespace virtual_drive {

// Whether this process runs under umockdev's preload.
bool preloaded();

// LD_PRELOAD with umockdev's preload added to `current` (which may be null). A sanitizer
// runtime must stay first in the list: the one this process runs with is put in front.
std::string preload_value(const char* current);

// Why this process runs without the preload although it asked for it; empty when it does.
std::string not_preloaded_reason();

}  // namespace virtual_drive
