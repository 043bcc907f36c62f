// The window over the real runtime, a disc without CD-Text and the lookup against the fixture
// server: the titles that arrive reach the tool tips, the display's accessible description and
// the media player's Metadata, without a word of what the window draws changing.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ui/frm_cd_player.h"
#include "ui/mpris/window_on_bus.h"
#include "ui/online/online_titles.h"
#include "ui/online/tests/online_rig.h"
#include "ui/toolkit/testing/fake_form.h"

namespace ui::online::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using toolkit::LabelName;
using toolkit::PictureName;
using toolkit::TimerName;

class WindowTitlesTest : public OnlineRig {
 protected:
  WindowTitlesTest() {
    model.on_changed(
        [this](const std::vector<mpris::Property>& changed) { changes.push_back(changed); });
  }

  void load(const OnlineSettings& used) {
    finder = std::make_shared<OnlineTitles>(used);
    window->show_disc_titles(finder);
    form.run();
  }

  std::string display_tip() { return form.picture(PictureName::picDisplay).tool_tip(); }
  std::string display_detail() { return form.picture(PictureName::picDisplay).detail(); }
  const mpris::TrackMetadata& metadata() { return *model.properties().metadata; }

  toolkit::testing::FakeForm form;
  std::ostringstream errors;
  std::unique_ptr<frmCDPlayer> window = std::make_unique<frmCDPlayer>(
      form, [] { return cdaudio::MciCDPlayer::Create(mci::platform_services()); }, errors);
  mpris::WindowOnBus model{form, *window};
  std::shared_ptr<OnlineTitles> finder;
  std::vector<std::vector<mpris::Property>> changes;
};

TEST_F(WindowTitlesTest, TitlesThatArriveReachTheTipsTheDescriptionAndTheBus) {
  server.answer(disc_path, {{.body = disc_id_answer(documented_id, {documented_release()}),
                             .delay = std::chrono::milliseconds{100}}});
  server.answer(cover_path,
                {{.headers = {{"Content-Type", "image/jpeg"}}, .body = fixture_jpeg()}});
  load(settings());
  // At once, before any answer: track numbers.
  ASSERT_TRUE(model.properties().metadata.has_value());
  EXPECT_EQ(metadata().title, "Track 1");
  EXPECT_EQ(display_tip(), "");
  form.clear_log();
  changes.clear();

  ASSERT_TRUE(eventually_true([this] { return !metadata().art_url.empty(); }));
  EXPECT_EQ(metadata().title, "First");
  EXPECT_EQ(metadata().album, "Tones");
  EXPECT_THAT(metadata().artists, ElementsAre("The Generators"));
  EXPECT_EQ(metadata().art_url,
            "file://" + (cache.path() / "covers" / (std::string(release_id) + ".jpg")).string());
  // The titles, then the cover: each a change of Metadata alone.
  EXPECT_THAT(changes, ElementsAre(ElementsAre(mpris::Property::Metadata),
                                   ElementsAre(mpris::Property::Metadata)));
  EXPECT_EQ(display_tip(), "First, by The Generators");
  EXPECT_EQ(display_detail(), "First, by The Generators");
  EXPECT_EQ(form.label(LabelName::lblTrackInfo).tool_tip(), "First, by The Generators");
  EXPECT_EQ(form.label(LabelName::lblPlayInfo).tool_tip(), "Tones, by The Generators");
  // Nothing the window draws or writes changed for them.
  EXPECT_THAT(form.log(), IsEmpty());

  // The next track shows its own title at the next refresh.
  form.button(toolkit::ButtonName::cmdNext).click();
  form.tick(TimerName::tmrUpdate);
  EXPECT_EQ(metadata().title, "Second");
  EXPECT_EQ(display_tip(), "Second, by The Generators");
  EXPECT_EQ(errors.str(), "");
}

TEST_F(WindowTitlesTest, OfflineTheWindowShowsTrackNumbersAndSendsNothing) {
  server.answer(disc_path, {{.body = disc_id_answer(documented_id, {documented_release()})}});
  OnlineSettings offline = settings();
  offline.lookup_on = false;
  load(offline);
  spin(std::chrono::milliseconds{300});
  form.tick(TimerName::tmrUpdate);
  EXPECT_EQ(metadata().title, "Track 1");
  EXPECT_EQ(display_tip(), "");
  EXPECT_THAT(server.requests(), IsEmpty());
}

}  // namespace
}  // namespace ui::online::testing
