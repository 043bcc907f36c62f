#pragma once
// What /proc tells about a running process: CPU time, peak memory and the context switches of
// each thread, read the way the probe needs them.

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace bench {

// utime + stime in clock ticks from the text of /proc/PID/stat (or /proc/PID/task/TID/stat).
// The command name in parentheses may itself hold spaces and parentheses; the fields are
// counted after its last ')'.
std::optional<long long> parse_cpu_ticks(std::string_view stat_text);

// The number in a line "Key:  1234 kB" of /proc/PID/status, without the unit.
std::optional<long long> parse_status_value(std::string_view status_text, std::string_view key);

// The time on a CPU in nanoseconds, the first field of /proc/PID/task/TID/schedstat. Unlike
// utime and stime, which count whole clock ticks (10 ms), it is exact to the nanosecond.
std::optional<long long> parse_run_ns(std::string_view schedstat_text);

std::optional<long long> read_cpu_ticks(pid_t pid);
std::optional<long long> read_status_value(pid_t pid, std::string_view key);

struct ThreadSample {
  std::string name;
  long long cpu_ticks = 0;
  // 0 where the kernel keeps no schedstat.
  long long run_ns = 0;
  // voluntary + involuntary context switches: about one per wake-up of an idle thread.
  long long switches = 0;
};

// Every live thread of the process by thread id.
std::map<pid_t, ThreadSample> read_threads(pid_t pid);

}  // namespace bench
