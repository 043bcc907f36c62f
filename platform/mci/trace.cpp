#include "platform/mci/trace.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

namespace platform::mci {

void trace_command(const char* command, MCIERROR result, std::string_view reply) {
  const char* path = std::getenv("MCI_TRACE");
  if (path == nullptr || *path == '\0') return;
  std::string line = command != nullptr ? command : "(null)";
  line += " -> " + std::to_string(result) + " \"";
  line += reply;
  line += "\"\n";

  static std::mutex mutex;
  std::lock_guard lock(mutex);
  std::FILE* file = std::fopen(path, "a");
  if (file == nullptr) return;
  std::fwrite(line.data(), 1, line.size(), file);
  std::fclose(file);
}

}  // namespace platform::mci
