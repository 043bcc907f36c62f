/*
 * Exercises the /proc parsers on fixed strings and then the readers built for live processes on
 * this test's own process. The parser tests are tables of text and expected value, where an empty
 * optional means that the text must be refused. The thread test keeps a second, named thread alive
 * while the list of threads is read, using one mutex and condition variable for both directions of
 * the handshake.
 */
#include "bench/proc_stats.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "testing/support/case_name.h"

namespace bench {
namespace {

struct StatCase {
  const char* name;
  const char* text;
  std::optional<long long> ticks;
};

class CpuTicks : public testing::TestWithParam<StatCase> {};

// In the second case the name itself holds spaces and parentheses, so fields may only be counted
// after the last ')': that gives 100 + 250 = 350. Counting from the first ')' would add 9 + 9 =
// 18.
TEST_P(CpuTicks, AddsUtimeAndStime) {
  EXPECT_EQ(parse_cpu_ticks(GetParam().text), GetParam().ticks);
}

// Fields 14 and 15 are utime and stime; the others carry values that would give other sums.
const StatCase stat_cases[] = {
    {"Plain", "4242 (cdplayer) S 1 4242 4242 0 -1 4194304 1200 0 3 0 17 5 0 0 20 0 6 0", 22},
    {"NameWithSpacesAndParentheses",
     "77 (a) b (c d)) R 1 77 77 0 -1 0 9 9 9 9 100 250 7 7 20 0 1 0", 350},
    {"NoName", "4242 S 1 4242 4242 0 -1 4194304 1200 0 3 0 17 5", std::nullopt},
    {"Truncated", "4242 (cdplayer) S 1 4242 4242 0 -1 4194304 1200 0 3 0 17", std::nullopt},
    {"NotANumber", "1 (x) S 1 1 1 0 -1 0 0 0 0 0 u 5 0 0", std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Stat, CpuTicks, testing::ValuesIn(stat_cases), support::case_name);

TEST(StatusValue, FindsTheWholeKeyOnly) {
  const char* status =
      "Name:\tcdplayer\n"
      "VmHWM:\t   61234 kB\n"
      "nonvoluntary_ctxt_switches:\t12\n"
      "voluntary_ctxt_switches:\t345\n";
  // The padding before the number and the unit after it are not part of the value.
  EXPECT_EQ(parse_status_value(status, "VmHWM"), 61234);
  // This key is also the tail of the line above it in the text; a plain substring search would
  // stop there and give 12.
  EXPECT_EQ(parse_status_value(status, "voluntary_ctxt_switches"), 345);
  EXPECT_EQ(parse_status_value(status, "nonvoluntary_ctxt_switches"), 12);
  EXPECT_EQ(parse_status_value(status, "VmRSS"), std::nullopt);
  // A mere prefix of "VmHWM" must not match either.
  EXPECT_EQ(parse_status_value(status, "Vm"), std::nullopt);
}

struct SchedstatCase {
  const char* name;
  const char* text;
  // Empty for refused text, which is different from 0: a thread that never ran is a valid answer.
  std::optional<long long> run_ns;
};

class RunTime : public testing::TestWithParam<SchedstatCase> {};

TEST_P(RunTime, IsTheFirstField) { EXPECT_EQ(parse_run_ns(GetParam().text), GetParam().run_ns); }

const SchedstatCase schedstat_cases[] = {
    {"Plain", "1532870712 40291 1187\n", 1532870712}, {"NeverRan", "0 0 0\n", 0},
    {"OneFieldOnly", "1532870712\n", std::nullopt},   {"Empty", "", std::nullopt},
    {"NotANumber", "abc 1 2\n", std::nullopt},        {"Negative", "-5 1 2\n", std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Schedstat, RunTime, testing::ValuesIn(schedstat_cases),
                         support::case_name);

// The live files of this process: every thread is listed under its own name.
TEST(Threads, ListsEveryLiveThreadWithItsName) {
  // Guards `named`, `done` and `worker_tid`.
  std::mutex mutex;
  std::condition_variable changed;
  bool named = false;
  bool done = false;
  pid_t worker_tid = 0;
  std::thread worker([&] {
    // The name is set before `named` is, so the list cannot be read while the thread still has its
    // inherited name.
    pthread_setname_np(pthread_self(), "probe worker");
    std::unique_lock lock(mutex);
    worker_tid = gettid();
    named = true;
    changed.notify_all();
    // Keeps the thread alive until the list has been read; the wait releases the mutex, which lets
    // the main thread go on.
    changed.wait(lock, [&] { return done; });
  });
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return named; }));
  }
  const auto threads = read_threads(getpid());
  {
    std::lock_guard lock(mutex);
    done = true;
  }
  changed.notify_all();
  worker.join();

  ASSERT_TRUE(threads.contains(gettid()));
  ASSERT_TRUE(threads.contains(worker_tid));
  EXPECT_EQ(threads.at(worker_tid).name, "probe worker");
  EXPECT_GT(threads.at(worker_tid).switches, 0);
  // Not every kernel is built with schedstat, so the run time is checked only where the file
  // exists.
  if (std::filesystem::exists("/proc/self/schedstat")) {
    EXPECT_GT(threads.at(gettid()).run_ns, 0);
  }
  EXPECT_TRUE(read_cpu_ticks(getpid()).has_value());
  EXPECT_GT(read_status_value(getpid(), "VmHWM").value_or(0), 0);
}

}  // namespace
}  // namespace bench
