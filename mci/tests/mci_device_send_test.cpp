#include <string>
#include <vector>

#include "mci/tests/channel_fixture.h"

namespace mci {
namespace {

constexpr HWND live_window = 77;

struct SendCase {
  std::string name;
  std::string id;  // empty: never attached
  bool wait;
  std::int32_t notify_window;
  std::string command;
  std::string sent;
};

std::vector<SendCase> send_cases() {
  return {
      {"no_placeholder", "cd1", false, 0, "close all", "close all"},
      {"one_placeholder", "cd1", false, 0, "status <ID> mode", "status cd1 mode"},
      {"placeholder_twice", "cd1", false, 0, "seek <ID> to <ID>", "seek cd1 to cd1"},
      {"placeholder_small_and_mixed", "cd1", false, 0, "play <id> from <iD>", "play cd1 from cd1"},
      {"placeholder_at_both_ends", "7", false, 0, "<ID><ID>", "77"},
      {"id_is_not_searched_again", "<id>x", false, 0, "status <ID> mode", "status <id>x mode"},
      {"before_attach", "", false, 0, "status <ID> mode", "status  mode"},
      {"wait_only", "cd1", true, 0, "play <ID>", "play cd1 wait"},
      {"notify_only", "cd1", false, live_window, "play <ID>", "play cd1 notify"},
      {"wait_then_notify", "cd1", true, live_window, "play <ID>", "play cd1 wait notify"},
      {"flags_without_placeholder", "", true, live_window, "close all", "close all wait notify"},
      {"latin1_text", "cd1", false, 0, "info <ID> caf\u00e9", "info cd1 caf\xe9"},
      {"outside_latin1", "cd1", false, 0, "info <ID> \u2603", "info cd1 ?"},
  };
}

class SendCommandTest : public ::testing::TestWithParam<SendCase> {
 protected:
  ChannelFixture f;
};

TEST_P(SendCommandTest, SendsTheFinishedCommand) {
  const auto& c = GetParam();
  f.services->open_window(live_window);
  if (!c.id.empty()) f.channel.Attach(c.id);
  f.channel.Wait(c.wait);
  f.channel.hWndNotify(c.notify_window);
  f.services->reply("done");

  EXPECT_EQ(f.channel.SendCommand(c.command), "done");
  ASSERT_EQ(f.services->sent().size(), 1u);
  EXPECT_EQ(f.services->sent()[0].command, c.sent);
  EXPECT_EQ(f.services->sent()[0].reply_size, 128u);
  EXPECT_EQ(f.services->sent()[0].callback, static_cast<HWND>(c.notify_window));
}

INSTANTIATE_TEST_SUITE_P(Commands, SendCommandTest, ::testing::ValuesIn(send_cases()),
                         [](const auto& info) { return info.param.name; });

struct ReplyCase {
  std::string name;
  bool raw;  // the bytes go into the buffer as they are, with no NUL added
  std::string content;
  std::string reply;
};

std::vector<ReplyCase> reply_cases() {
  return {
      {"word", false, "playing", "playing"},
      {"empty", false, "", ""},
      {"blanks_kept", false, " 5 ", " 5 "},
      {"latin1_letter", false, "caf\xe9", "caf\u00e9"},
      {"cut_at_first_nul", true, std::string("abc\0def\0", 8), "abc"},
      {"latin1_letter_cut_at_nul", true, std::string("caf\xe9\0\xe9", 6), "caf\u00e9"},
      {"no_nul_keeps_the_spaces", true, "abc", "abc" + std::string(125, ' ')},
      {"full_buffer_without_nul", true, std::string(128, 'x'), std::string(128, 'x')},
      {"utf16_cut_at_nul", true, utf16le(u"playing", with_nul), "playing"},
      {"utf16_latin_letters", true, utf16le(u"\u00c4rger", with_nul), "\u00c4rger"},
      {"utf16_cyrillic", true, utf16le(u"\u041f\u0440\u0438\u0432\u043e\u0434", with_nul),
       "\u041f\u0440\u0438\u0432\u043e\u0434"},
      {"utf16_chinese", true, utf16le(u"\u865a\u62df\u5149\u9a71", with_nul),
       "\u865a\u62df\u5149\u9a71"},
      {"utf16_without_nul", true, utf16le(std::u16string(64, u'a')), std::string(64, 'a')},
  };
}

class ReplyTest : public ::testing::TestWithParam<ReplyCase> {
 protected:
  ChannelFixture f;
};

TEST_P(ReplyTest, CleansTheBuffer) {
  const auto& c = GetParam();
  f.channel.Attach("cd1");
  if (c.raw) {
    f.services->reply_bytes(c.content);
  } else {
    f.services->reply(c.content);
  }
  EXPECT_EQ(f.channel.SendCommand("status <ID> mode"), c.reply);
  EXPECT_EQ(f.services->calls().back(), "IsTextUnicode(128, 15)");
}

INSTANTIATE_TEST_SUITE_P(Replies, ReplyTest, ::testing::ValuesIn(reply_cases()),
                         [](const auto& info) { return info.param.name; });

TEST(MCIDevice, CreatingAndDestroyingSendsNothing) {
  auto services = std::make_shared<testing::RecordingMciServices>();
  {
    MCIDevice channel(services);
    channel.Attach("cd1");
    EXPECT_EQ(channel.ID(), "cd1");
    EXPECT_EQ(channel.hWndNotify(), 0);
    EXPECT_FALSE(channel.Wait());
  }
  EXPECT_TRUE(services->calls().empty());
}

TEST(MCIDevice, SettingsApplyToLaterSends) {
  ChannelFixture f;
  f.services->open_window(live_window);
  f.channel.Attach("cd1", live_window);
  EXPECT_EQ(f.channel.hWndNotify(), static_cast<std::int32_t>(live_window));
  f.channel.SendCommand("play <ID>");
  f.channel.hWndNotify(0);
  f.channel.Wait(true);
  f.channel.SendCommand("play <ID>");
  f.channel.Wait(false);
  f.channel.CloseAll();
  EXPECT_EQ(f.services->sent_commands(),
            (std::vector<std::string>{"play cd1 notify", "play cd1 wait", "close all"}));
}

TEST(MCIDevice, EmptyAttachLeavesTheChannelOpenForAnother) {
  ChannelFixture f;
  f.channel.Attach("");
  EXPECT_EQ(f.channel.ID(), "");
  f.channel.Attach("cd2");
  EXPECT_EQ(f.channel.ID(), "cd2");
}

}  // namespace
}  // namespace mci
