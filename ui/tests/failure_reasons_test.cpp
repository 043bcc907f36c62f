// Whose a reason is: the command running on the window's thread, or a failure in the background
// when it comes from any other thread.

#include "ui/failure_reasons.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace ui {
namespace {

// The parts of a "; "-joined text.
std::multiset<std::string> parts(const std::string& joined) {
  std::multiset<std::string> found;
  // Starting `at` at 0 lets the first round run, and the loop ends once a search finds no further
  // separator, after the last piece is inserted. For "a; b" the first round finds `at` = 1 and
  // inserts "a", then `from` = 3 and the rest, "b", goes in. An empty text gives one empty part,
  // so callers check for that first.
  for (std::size_t from = 0, at = 0; at != std::string::npos; from = at + 2) {
    at = joined.find("; ", from);
    found.insert(joined.substr(from, at == std::string::npos ? std::string::npos : at - from));
  }
  return found;
}

TEST(FailureReasonsTest, ACommandKeepsWhatIsReportedOnTheWindowsThreadWhileItRuns) {
  FailureReasons reasons;
  reasons.reported("before any command");
  {
    FailureReasons::Command outer(&reasons);
    reasons.reported("the outer's first");
    {
      // While the inner command lives it alone collects; the outer one resumes when this scope
      // ends, with its earlier reason still kept.
      FailureReasons::Command inner(&reasons);
      reasons.reported("the inner's");
      EXPECT_EQ(inner.take(), "the inner's");
      // Taking empties the command, so a second take finds nothing.
      EXPECT_EQ(inner.take(), "");
    }
    reasons.reported("the outer's second");
    EXPECT_EQ(outer.take(), "the outer's first; the outer's second");
  }
  reasons.reported("after every command");
  FailureReasons::Command later(&reasons);
  EXPECT_EQ(later.take(), "");
  // None of them was a failure in the background.
  EXPECT_EQ(reasons.take_background(), "");

  // A null pointer is allowed: such a command collects nothing and its take is empty.
  FailureReasons::Command without_reasons(nullptr);
  EXPECT_EQ(without_reasons.take(), "");
}

TEST(FailureReasonsTest, ReasonsFromOtherThreadsWaitAndTheFirstOfEachBatchIsAnnounced) {
  FailureReasons reasons;
  // Atomic because the listener runs on the thread that reports, not on the one that checks.
  std::atomic<int> announced = 0;
  std::atomic<bool> announced_on_window_thread = false;
  const std::thread::id window_thread = std::this_thread::get_id();
  reasons.on_background([&] {
    ++announced;
    if (std::this_thread::get_id() == window_thread) announced_on_window_thread = true;
  });
  FailureReasons::Command running(&reasons);

  std::thread([&] {
    reasons.reported("the output went away");
    reasons.reported("it did not come back");
  }).join();
  // The second reason joined a batch still waiting to be taken, so it brought no announcement of
  // its own.
  EXPECT_EQ(announced, 1);
  EXPECT_FALSE(announced_on_window_thread);
  EXPECT_EQ(running.take(), "");
  EXPECT_EQ(reasons.take_background(), "the output went away; it did not come back");
  EXPECT_EQ(reasons.take_background(), "");

  // The take above emptied the batch, so this reason is the first of a new one and is announced
  // again.
  std::thread([&] { reasons.reported("again"); }).join();
  EXPECT_EQ(announced, 2);
  EXPECT_EQ(reasons.take_background(), "again");
}

// A command begun on another thread is no command of the window's: its thread's reasons stay
// background ones.
TEST(FailureReasonsTest, OnlyTheWindowsThreadHasCommands) {
  FailureReasons reasons;
  // Even a listener that does nothing is needed here: with none set, the reason would be dropped
  // and the last check would find nothing.
  reasons.on_background([] {});
  std::string kept = "unset";
  std::thread([&] {
    FailureReasons::Command elsewhere(&reasons);
    reasons.reported("from a driver thread");
    kept = elsewhere.take();
  }).join();
  EXPECT_EQ(kept, "");
  EXPECT_EQ(reasons.take_background(), "from a driver thread");
}

TEST(FailureReasonsTest, WithNoOneListeningBackgroundReasonsAreLeftOut) {
  FailureReasons reasons;
  std::thread([&] { reasons.reported("unheard"); }).join();
  int announced = 0;
  reasons.on_background([&] { ++announced; });
  EXPECT_EQ(reasons.take_background(), "");

  std::thread([&] { reasons.reported("heard"); }).join();
  EXPECT_EQ(announced, 1);
  // An empty function ends the listening. Later reasons are dropped, but "heard", which was
  // already waiting, can still be taken.
  reasons.on_background({});
  std::thread([&] { reasons.reported("unheard again"); }).join();
  EXPECT_EQ(announced, 1);
  EXPECT_EQ(reasons.take_background(), "heard");
}

// Threads report at once while the window's thread takes what waits: every reason is taken once,
// and each announcement is followed by something to take.
TEST(FailureReasonsTest, ManyThreadsReportingAtOnceLoseNothing) {
  constexpr int threads = 4;
  constexpr int each = 200;
  FailureReasons reasons;
  std::atomic<int> announced = 0;
  reasons.on_background([&] { ++announced; });

  std::vector<std::thread> reporters;
  for (int t = 0; t < threads; ++t) {
    reporters.emplace_back([&reasons, t] {
      for (int i = 0; i < each; ++i) {
        reasons.reported("thread " + std::to_string(t) + " reason " + std::to_string(i));
      }
    });
  }
  std::multiset<std::string> taken;
  int batches = 0;
  std::atomic<bool> done = false;
  // The joining has a thread of its own so that this one can go on taking while the reporters run.
  std::thread joiner([&] {
    for (std::thread& reporter : reporters) reporter.join();
    done = true;
  });
  while (true) {
    // `done` must be read before the take. If it is already true, every reporter has finished and
    // this take gets all that is left; read afterwards, it could end the loop with reasons
    // reported since the take still waiting.
    const bool last_round = done;
    const std::string batch = reasons.take_background();
    if (!batch.empty()) {
      ++batches;
      for (const std::string& part : parts(batch)) taken.insert(part);
    }
    if (last_round) break;
  }
  joiner.join();

  EXPECT_EQ(taken.size(), static_cast<std::size_t>(threads * each));
  for (int t = 0; t < threads; ++t) {
    for (int i = 0; i < each; ++i) {
      // A count of 0 would be a lost reason, 2 one handed out twice, which the multiset keeps
      // visible.
      EXPECT_EQ(taken.count("thread " + std::to_string(t) + " reason " + std::to_string(i)), 1u);
    }
  }
  // A batch opens with one announcement and closes with one non-empty take, so the totals agree
  // however the threads interleave.
  EXPECT_EQ(announced, batches);
}

}  // namespace
}  // namespace ui
