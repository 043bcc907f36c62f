#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "cdaudio/mci_cd_player.h"
#include "cdaudio/testing/device_ids.h"
#include "mci/testing/recording_mci_services.h"
#include "ui/frm_cd_player.h"
#include "ui/toolkit/testing/fake_form.h"

namespace ui::testing {

using toolkit::ButtonName;
using toolkit::LabelName;
using toolkit::PictureName;
using toolkit::TimerName;
using toolkit::testing::FakeForm;

// The window on the fake form and the recording MCI double. Replies are scripted in the order
// the window asks; commands() and form_log() give what happened since they were last taken, with
// the player's alias written as "<ID>".
class WindowTest : public ::testing::Test {
 protected:
  // Scripts replies in order.
  void replies(std::initializer_list<std::string> texts) {
    for (const std::string& text : texts) services->reply(text);
  }

  // What the disc facts ask after the mode and presence: tracks, start, then the length in tmsf
  // (time format, tracks, length of the last track).
  void facts(const std::string& tracks, const std::string& start,
             const std::string& last_track_length) {
    replies({tracks, start, "tmsf", tracks, last_track_length});
  }

  // Loads the window on a stopped disc of three tracks (start 01:00:00:00, length
  // 03:00:15:00), standing at `position` on `track`, and forgets what that wrote.
  void load_stopped(const std::string& position = "01:00:00:00",
                    const std::string& track_length = "01:00:00") {
    replies({"", ""});  // open, set time format
    replies({"stopped", "true"});
    facts("3", "01:00:00:00", "00:15:00");
    replies({position, track_length});
    form.run();
    take();
  }

  // One more refresh in the same mode: the disc facts are read again after the load's change of
  // mode, the line printed and the buttons set.
  void refresh_again(const std::string& mode, const std::string& position,
                     const std::string& track_length = "01:00:00") {
    replies({mode, "true"});
    facts("3", "01:00:00:00", "00:15:00");
    replies({position, track_length});
    form.tick(TimerName::tmrUpdate);
  }

  std::vector<std::string> commands() {
    const std::vector<std::string> all = services->sent_commands();
    std::vector<std::string> fresh;
    for (std::size_t i = commands_taken_; i < all.size(); ++i) {
      fresh.push_back(cdaudio::testing::with_ids(all[i]));
    }
    commands_taken_ = all.size();
    return fresh;
  }

  std::vector<std::string> form_log() {
    std::vector<std::string> log = form.log();
    form.clear_log();
    return log;
  }

  void take() {
    commands();
    form_log();
  }

  bool enabled(ButtonName name) { return form.button(name).enabled(); }

  std::shared_ptr<mci::testing::RecordingMciServices> services =
      std::make_shared<mci::testing::RecordingMciServices>();
  FakeForm form;
  std::ostringstream errors;
  std::unique_ptr<frmCDPlayer> window = std::make_unique<frmCDPlayer>(
      form, [services = services] { return cdaudio::MciCDPlayer::Create(services); }, errors);

 private:
  std::size_t commands_taken_ = 0;
};

// Table rows print as their names in failure output too. In the unnamed namespace so that lookup
// finds it for rows declared in the test files' own unnamed namespaces.
namespace {
template <typename Case>
requires requires(const Case& c) { c.name; }
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }
}  // namespace

}  // namespace ui::testing
