/*
 * Turns the text of /proc files into numbers, with parsing kept apart from reading so that each
 * parser works on plain text. The read functions build the path for a process, load the file whole
 * and pass it to the matching parser. An unreadable file or a malformed field comes back as
 * nullopt, not as zero. The thread listing combines three of these files per thread and leaves out
 * a thread whose stat or status cannot be read or parsed.
 */
#include "bench/proc_stats.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace bench {
namespace {

std::optional<std::string> read_text(const std::filesystem::path& path) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::optional<long long> to_number(std::string_view text) {
  long long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Digits followed by other text still count, so "1234\n" gives 1234; leading blanks do not,
  // which is why callers trim first.
  if (error != std::errc{} || end == text.data()) return std::nullopt;
  return value;
}

std::string_view trim_front(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  return text;
}

}  // namespace

std::optional<long long> parse_cpu_ticks(std::string_view stat_text) {
  // The last ')' is sought because the name may hold one: in "7 (a) b) S 1" the fields start at S.
  const auto close = stat_text.rfind(')');
  if (close == std::string_view::npos) return std::nullopt;
  // After ") " come state (field 3), ppid, ... utime is field 14 and stime field 15.
  std::string_view rest = stat_text.substr(close + 1);
  constexpr int utime_field = 14;
  long long total = 0;
  int parsed = 0;
  for (int field = 3; field <= utime_field + 1; ++field) {
    rest = trim_front(rest);
    const auto end = rest.find(' ');
    const std::string_view word = rest.substr(0, end);
    if (word.empty()) return std::nullopt;
    if (field >= utime_field) {
      const auto value = to_number(word);
      if (!value) return std::nullopt;
      total += *value;
      ++parsed;
    }
    // The last field may end the text without a space; an empty rest then makes a further field
    // fail as missing.
    if (end == std::string_view::npos) {
      rest = {};
    } else {
      rest.remove_prefix(end);
    }
  }
  if (parsed != 2) return std::nullopt;
  return total;
}

std::optional<long long> parse_status_value(std::string_view status_text, std::string_view key) {
  while (!status_text.empty()) {
    const auto end = status_text.find('\n');
    std::string_view line = status_text.substr(0, end);
    // Moves past the line before it is tested, so the continue below cannot loop on the same line.
    status_text = end == std::string_view::npos ? std::string_view{} : status_text.substr(end + 1);
    // The size test keeps line[key.size()] in range, and the colon stops a key from matching a
    // longer one that begins with it.
    if (line.size() <= key.size() || !line.starts_with(key) || line[key.size()] != ':') continue;
    line = trim_front(line.substr(key.size() + 1));
    return to_number(line.substr(0, line.find(' ')));
  }
  return std::nullopt;
}

std::optional<long long> parse_run_ns(std::string_view schedstat_text) {
  const std::string_view text = trim_front(schedstat_text);
  // The first field counts only when another follows: "500 20 3" gives 500, "500" alone gives
  // nullopt.
  const auto end = text.find_first_of(" \t\n");
  // Three fields: time on a CPU, time waiting for one, and the number of times it ran.
  if (end == std::string_view::npos ||
      text.substr(end).find_first_not_of(" \t\n") == std::string_view::npos) {
    return std::nullopt;
  }
  const auto value = to_number(text.substr(0, end));
  if (!value || *value < 0) return std::nullopt;
  return value;
}

std::optional<long long> read_cpu_ticks(pid_t pid) {
  const auto text = read_text("/proc/" + std::to_string(pid) + "/stat");
  if (!text) return std::nullopt;
  return parse_cpu_ticks(*text);
}

std::optional<long long> read_status_value(pid_t pid, std::string_view key) {
  const auto text = read_text("/proc/" + std::to_string(pid) + "/status");
  if (!text) return std::nullopt;
  return parse_status_value(*text, key);
}

std::map<pid_t, ThreadSample> read_threads(pid_t pid) {
  std::map<pid_t, ThreadSample> threads;
  std::error_code error;
  const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
  // With the error code, a task directory that cannot be opened gives an empty map instead of an
  // exception.
  for (const auto& entry : std::filesystem::directory_iterator(tasks, error)) {
    const auto tid = to_number(entry.path().filename().string());
    const auto stat = read_text(entry.path() / "stat");
    const auto status = read_text(entry.path() / "status");
    if (!tid || !stat || !status) continue;  // the thread ended meanwhile
    ThreadSample sample;
    const auto ticks = parse_cpu_ticks(*stat);
    const auto voluntary = parse_status_value(*status, "voluntary_ctxt_switches");
    const auto involuntary = parse_status_value(*status, "nonvoluntary_ctxt_switches");
    if (!ticks || !voluntary || !involuntary) continue;
    const auto name_begin = stat->find('(');
    const auto name_end = stat->rfind(')');
    if (name_begin != std::string::npos && name_end > name_begin) {
      sample.name = stat->substr(name_begin + 1, name_end - name_begin - 1);
    }
    sample.cpu_ticks = *ticks;
    if (const auto schedstat = read_text(entry.path() / "schedstat")) {
      // Unlike the other figures, a missing or malformed run time does not drop the thread; it
      // stays 0.
      sample.run_ns = parse_run_ns(*schedstat).value_or(0);
    }
    sample.switches = *voluntary + *involuntary;
    threads.emplace(static_cast<pid_t>(*tid), std::move(sample));
  }
  return threads;
}

}  // namespace bench
