// The titles of a disc without CD-Text from the store, the cache and the online service (the
// local fixture server), on the real runtime over an in-memory disc: what is sent, what arrives,
// what is kept, and that a stored, cached or offline disc sends nothing.

#include "ui/online/online_titles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "cdaudio/mci_cd_player.h"
#include "mci/mci_services.h"
#include "mci/raised_error.h"
#include "platform/disc/testing/memory_disc.h"
#include "platform/mci/testing/memory_drive.h"
#include "testing/desktop/application.h"
#include "testing/support/case_name.h"
#include "testing/support/temp_folder.h"
#include "ui/online/testing/fixture_server.h"
#include "ui/online/tests/online_rig.h"

namespace ui::online::testing {
namespace {

using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;

class OnlineTitlesTest : public OnlineRig {};

// One disc_in() leads to three requests, each following from the answer before: the releases for
// the disc ID, the chosen release's cover, and the image the cover's 307 points to. The titles do
// not wait for the image, so the callback runs twice.
TEST_F(OnlineTitlesTest, AsksOnceWithTheServicesRequestAndShowsTheAnswerAndItsCover) {
  server.answer(disc_path, {{.body = disc_id_answer(documented_id, {documented_release()})}});
  server.answer(cover_path, {{.status = 307, .headers = {{"Location", "/images/front.jpg"}}}});
  server.answer("/images/front.jpg",
                {{.headers = {{"Content-Type", "image/jpeg"}}, .body = fixture_jpeg()}});
  OnlineTitles finder(settings());
  EXPECT_EQ(disc_in(finder), DiscTitles{});  // "Track N" at once
  ASSERT_TRUE(settle(finder));

  ASSERT_THAT(arrivals, SizeIs(2));  // the titles, then the cover with them
  EXPECT_EQ(arrivals[0].album, "Tones");
  EXPECT_EQ(arrivals[0].album_artist, "The Generators");
  EXPECT_EQ(arrivals[0].track(2).title, "Second");
  EXPECT_EQ(arrivals[0].art_url, "");
  const std::filesystem::path cover = cache.path() / "covers" / (std::string(release_id) + ".jpg");
  EXPECT_EQ(arrivals[1].art_url, "file://" + cover.string());
  EXPECT_EQ(arrivals[1].album, "Tones");

  const std::vector<FixtureRequest> sent = server.requests();
  ASSERT_THAT(sent, SizeIs(3));
  EXPECT_EQ(sent[0].method, "GET");
  // The toc holds first track 1, last track 6, the lead-out at 95462 and the six track starts from
  // 150 on, by which the service can match a disc whose ID it does not know.
  EXPECT_THAT(
      sent[0].target,
      AllOf(::testing::StartsWith(disc_path + "?"), HasSubstr("inc=artist-credits+recordings"),
            HasSubstr("fmt=json"), HasSubstr("toc=1+6+95462+150+15363+32314+46592+63414+80489")));
  EXPECT_EQ(sent[0].headers.at("accept"), "application/json");
  for (const FixtureRequest& request : sent) {
    EXPECT_EQ(request.headers.at("user-agent"), agent) << request.target;
  }
  EXPECT_EQ(sent[1].target, cover_path);
  EXPECT_EQ(read_file(cache.path() / "covers" / (std::string(release_id) + ".jpg")),
            fixture_jpeg());
  // The release line ties the cached titles to their cover, which is kept under the release's id.
  EXPECT_THAT(read_file(cache_file()), HasSubstr("release: " + std::string(release_id)));
}

TEST_F(OnlineTitlesTest, AMissingCoverLeavesTheTitlesAndIsNotAskedAgain) {
  server.answer(disc_path, {{.body = disc_id_answer(documented_id, {documented_release()})}});
  server.answer(cover_path, {{.status = 404}});
  {
    // Lives only inside the braces, so the second finder starts with nothing but the files in the
    // cache.
    OnlineTitles finder(settings());
    disc_in(finder);
    ASSERT_TRUE(settle(finder));
  }
  ASSERT_THAT(arrivals, SizeIs(1));
  EXPECT_EQ(arrivals[0].album, "Tones");
  EXPECT_EQ(arrivals[0].art_url, "");
  // The next run finds both in the cache and sends nothing.
  arrivals.clear();
  OnlineTitles again(settings());
  EXPECT_EQ(disc_in(again).album, "Tones");
  ASSERT_TRUE(settle(again));
  // The disc request and the cover's 404, both from the first run. The second adds none, so the
  // missing cover must have been noted on disk too.
  EXPECT_THAT(server.requests(), SizeIs(2));
}

// What the service answers and what becomes of the disc: titles, a "not found" kept, or
// nothing kept (an answer that is none, so that the next run asks again).
enum class Kept { titles, not_found, nothing };

struct AnswerCase {
  std::string name;
  // Served in order, and the last again when more requests come: RedirectLoop has one reply for at
  // least four requests.
  std::vector<FixtureReply> replies;
  std::string album;  // the titles that arrive; empty: none
  Kept kept;
  std::size_t requests;  // to the disc-ID path and those it redirects to
  // At most this many when not exactly `requests`: Qt now and then sends one request of a
  // redirect chain a second time (about one run in ten under load).
  std::size_t most_requests = 0;
};

void PrintTo(const AnswerCase& row, std::ostream* out) { *out << row.name; }

std::vector<AnswerCase> answer_cases() {
  const std::string good = disc_id_answer(documented_id, {documented_release()});
  FixtureRelease later = documented_release();
  later.id = "8a9f0b2c-0000-4000-8000-000000000002";
  later.title = "Tones (reissue)";
  later.date = "2011-02-03";
  // A readable JSON answer without a fitting release is kept as not found, while garbage, an
  // oversized body, a timeout, a redirect loop and a 500 leave no file. HugeBody is valid JSON
  // with 3 << 20 = 3145728 spaces in an empty list, so its size alone keeps it from counting as
  // not found. The slow reply takes 3000 ms against the rig's timeout of 1000. RedirectLoop's four
  // requests are the first one and three redirects followed.
  return {
      {"OneRelease", {{.body = good}}, "Tones", Kept::titles, 1},
      {"TwoReleasesTheEarlierChosen",
       {{.body = disc_id_answer(documented_id, {later, documented_release()})}},
       "Tones",
       Kept::titles,
       1},
      {"NotFound", {{.status = 404, .body = R"({"error":"Not Found"})"}}, "", Kept::not_found, 1},
      {"CdStub",
       {{.body = R"({"id":"stub","title":"Stub","artist":"X","track-count":6,"tracks":[]})"}},
       "",
       Kept::not_found,
       1},
      {"NoFittingRelease",
       {{.body = disc_id_answer(
             documented_id,
             {FixtureRelease{
                 .id = release_id, .title = "Short", .artist = "A", .tracks = {{"One"}}}})}},
       "",
       Kept::not_found,
       1},
      {"Garbage", {{.body = "<html>502 Bad Gateway</html>"}}, "", Kept::nothing, 1},
      {"HugeBody",
       {{.body = "{\"releases\":[" + std::string(3 << 20, ' ') + "]}"}},
       "",
       Kept::nothing,
       1},
      {"SlowPastTheTimeout",
       {{.body = good, .delay = std::chrono::milliseconds{3000}}},
       "",
       Kept::nothing,
       1},
      {"RedirectLoop",
       {{.status = 307, .headers = {{"Location", disc_path}}}},
       "",
       Kept::nothing,
       4,
       5},
      {"ServerError", {{.status = 500, .body = "oops"}}, "", Kept::nothing, 1},
  };
}

// OnlineRig is already a testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would add a second Test base.
class ServiceAnswer : public OnlineRig, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(ServiceAnswer, GivesTitlesOnlyForAFittingRelease) {
  const AnswerCase& row = GetParam();
  server.answer(disc_path, row.replies);
  // Without a cover the titles arrive once, which the size of 1 below relies on.
  server.answer(cover_path, {{.status = 404}});
  OnlineTitles finder(settings());
  EXPECT_EQ(disc_in(finder), DiscTitles{});
  ASSERT_TRUE(settle(finder));
  if (row.album.empty()) {
    EXPECT_THAT(arrivals, IsEmpty());
  } else {
    ASSERT_THAT(arrivals, SizeIs(1));
    EXPECT_EQ(arrivals[0].album, row.album);
    EXPECT_EQ(arrivals[0].track(6).title, "Sixth");
  }
  EXPECT_EQ(std::filesystem::exists(cache_file()), row.kept == Kept::titles);
  EXPECT_EQ(std::filesystem::exists(not_found_file()), row.kept == Kept::not_found);
  const std::size_t sent = requests_to_service();
  if (row.most_requests == 0) {
    EXPECT_EQ(sent, row.requests);
  } else {
    EXPECT_GE(sent, row.requests);
    EXPECT_LE(sent, row.most_requests);
  }

  // The same disc again in this run is never asked for twice, whatever came of it.
  disc_in(finder);
  ASSERT_TRUE(settle(finder));
  // Where no file was kept, only the finder's own memory can hold the second request back, so the
  // same finder is used.
  EXPECT_EQ(requests_to_service(), sent);
}

INSTANTIATE_TEST_SUITE_P(Service, ServiceAnswer, ::testing::ValuesIn(answer_cases()),
                         support::case_name);

TEST_F(OnlineTitlesTest, A503IsAskedAgainOnceAfterItsRetryAfter) {
  server.answer(disc_path, {{.status = 503, .headers = {{"Retry-After", "2"}}, .body = "slow down"},
                            {.body = disc_id_answer(documented_id, {documented_release()})}});
  server.answer(cover_path, {{.status = 404}});
  OnlineTitles finder(settings());
  disc_in(finder);
  ASSERT_TRUE(settle(finder, std::chrono::seconds{10}));
  ASSERT_THAT(arrivals, SizeIs(1));
  EXPECT_EQ(arrivals[0].album, "Tones");
  const std::vector<FixtureRequest> sent = server.requests();
  ASSERT_THAT(sent, SizeIs(3));  // the 503, the retry, the cover
  // Measured where the requests arrive, with 100 ms of slack below the two seconds asked for.
  EXPECT_GE(sent[1].received - sent[0].received, std::chrono::milliseconds{1900});
  EXPECT_EQ(sent[2].target, cover_path);
}

// The gap is kept between different discs and after a 404 as well, so it belongs to the finder and
// not to one lookup.
TEST_F(OnlineTitlesTest, TwoDiscsInARowAreAskedAtMostOnceASecond) {
  server.answer(disc_path, {{.status = 404}});
  OnlineTitles finder(settings());
  disc_in(finder);
  ASSERT_TRUE(settle(finder));
  finder.disc_out();
  drive.disc()->remove_disc();
  // The player learns of the change through the runtime and not at once, so the empty drive is
  // waited for before the next disc goes in.
  ASSERT_TRUE(eventually_true([this] { return !player->Present(); }));
  drive.disc()->insert_disc(platform::disc::MemoryDiscDescription{}.audio(4500).audio(2250));
  // The new disc has two tracks and the old one six, so a count of 2 shows that the player has
  // read the new one.
  ASSERT_TRUE(eventually_true([this] {
    try {
      // Tracks() can raise while the disc is still being taken in; that counts as not yet, and the
      // next poll asks again.
      return player->Tracks() == 2;
    } catch (const mci::RaisedError&) {
      return false;
    }
  }));
  disc_in(finder);
  // Another ID, so neither the not-found file nor the memory of the first disc holds the second
  // request back.
  EXPECT_NE(finder.disc_id(), documented_id);
  ASSERT_TRUE(settle(finder));
  const std::vector<FixtureRequest> sent = server.requests();
  ASSERT_THAT(sent, SizeIs(2));
  EXPECT_THAT(sent[1].target, HasSubstr(finder.disc_id()));
  EXPECT_GE(sent[1].received - sent[0].received, std::chrono::milliseconds{950});
  EXPECT_THAT(arrivals, IsEmpty());
}

// Where titles come from when there are several sources: the store, then CD-Text, then the
// cache, then the service.
TEST_F(OnlineTitlesTest, TheStoreWinsOverCdTextAndTheCacheAndSendsNothing) {
  // All three sources name an album, so the one shown tells which won. The store keeps its files
  // directly in its folder, the cache under titles/.
  write(store.path() / (std::string(documented_id) + ".txt"),
        "title: My own title\ntrack 2: My second\n");
  write(cache_file(), "title: Cached\ntrack 2: Cached second\n");
  OnlineTitles finder(settings());
  const DiscTitles cd_text{.album = "From the disc"};
  const DiscTitles shown = disc_in(finder, cd_text);
  EXPECT_EQ(shown.album, "My own title");
  EXPECT_EQ(shown.track(2).title, "My second");
  ASSERT_TRUE(settle(finder));
  EXPECT_THAT(server.requests(), IsEmpty());
}

// Stored titles are the return value itself, so no settle() is needed. The file is read again at
// each disc_in(), which is why the same finder shows the new text.
TEST_F(OnlineTitlesTest, AnEditOfTheStoreShowsAtTheNextLoad) {
  const std::filesystem::path stored = store.path() / (std::string(documented_id) + ".txt");
  write(stored, "title: Before\n");
  OnlineTitles finder(settings());
  EXPECT_EQ(disc_in(finder).album, "Before");
  finder.disc_out();
  write(stored, "title: After\n");
  EXPECT_EQ(disc_in(finder).album, "After");
  EXPECT_THAT(server.requests(), IsEmpty());
}

TEST_F(OnlineTitlesTest, ADiscWithCdTextIsNotLookedUp) {
  OnlineTitles finder(settings());
  // An album alone is CD-Text enough; tracks without titles do not start a lookup.
  EXPECT_EQ(disc_in(finder, {.album = "From the disc"}).album, "From the disc");
  ASSERT_TRUE(settle(finder));
  EXPECT_THAT(server.requests(), IsEmpty());
}

TEST_F(OnlineTitlesTest, ACachedDiscAndItsCoverSendNothing) {
  write(cache_file(), "release: " + std::string(release_id) + "\ntitle: Cached\n");
  // The cover is found by the release id in the cached file, under .png as well as .jpg. The
  // content is the 8 bytes of the PNG signature and 7 more, 15 in all.
  write(cache.path() / "covers" / (std::string(release_id) + ".png"),
        std::string("\x89PNG\r\n\x1a\n-image-", 15));
  OnlineTitles finder(settings());
  const DiscTitles shown = disc_in(finder);
  EXPECT_EQ(shown.album, "Cached");
  EXPECT_THAT(shown.art_url, ::testing::EndsWith(std::string(release_id) + ".png"));
  ASSERT_TRUE(settle(finder));
  EXPECT_THAT(server.requests(), IsEmpty());
}

TEST_F(OnlineTitlesTest, NotFoundIsBelievedForADay) {
  // An empty marker is enough: its age is read from the file's write time, not from its text.
  write(not_found_file(), "");
  {
    OnlineTitles finder(settings());
    disc_in(finder);
    ASSERT_TRUE(settle(finder));
    EXPECT_THAT(server.requests(), IsEmpty());
  }
  const auto two_days_ago = std::filesystem::file_time_type::clock::now() - std::chrono::hours{48};
  std::filesystem::last_write_time(not_found_file(), two_days_ago);
  OnlineTitles finder(settings());
  disc_in(finder);
  ASSERT_TRUE(settle(finder));
  EXPECT_EQ(requests_to_service(), 1u);
}

TEST_F(OnlineTitlesTest, OfflineSendsNothingAndShowsTrackNumbersAtOnce) {
  server.answer(disc_path, {{.body = disc_id_answer(documented_id, {documented_release()})}});
  OnlineSettings offline = settings();
  offline.lookup_on = false;
  OnlineTitles finder(offline);
  EXPECT_EQ(disc_in(finder), DiscTitles{});
  EXPECT_FALSE(finder.waiting());
  // Long enough for a request to have gone out and been answered.
  spin(std::chrono::milliseconds{300});
  EXPECT_THAT(server.requests(), IsEmpty());
  EXPECT_THAT(arrivals, IsEmpty());
}

TEST_F(OnlineTitlesTest, AnAnswerAfterTheDiscWentIsDropped) {
  server.answer(disc_path, {{.body = disc_id_answer(documented_id, {documented_release()}),
                             .delay = std::chrono::milliseconds{200}}});
  OnlineTitles finder(settings());
  disc_in(finder);
  // The server lists a request before the 200 ms delay of its answer is over, so disc_out() falls
  // while the lookup is under way.
  ASSERT_TRUE(eventually_true([this] { return requests_to_service() == 1; }));
  finder.disc_out();
  // 400 ms outlasts the rest of the delay, so the answer has had time to come in.
  spin(std::chrono::milliseconds{400});
  EXPECT_THAT(arrivals, IsEmpty());
  EXPECT_FALSE(finder.waiting());
}

}  // namespace
}  // namespace ui::online::testing
