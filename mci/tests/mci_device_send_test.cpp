/*
 * Follows a command through the channel: the id is put in, flag words are added, the text goes out
 * in Latin-1 and the reply is cleaned on its way back. One table fixes what MCI receives, the
 * other what the caller gets for different contents of the 128-byte buffer. The recorder plays MCI
 * in both, so the bytes on each side are known exactly. Single tests cover the lifetime of a
 * channel, settings changed between sends and an empty id.
 */
#include <string>
#include <vector>

#include "testing/support/case_name.h"

#include "mci/tests/channel_fixture.h"

namespace mci {
namespace {

constexpr HWND live_window = 77;

// The defaults let a row name just the fields that matter to it. Designated initializers must
// follow the order of declaration, so moving a field here breaks rows that use it.
struct SendCase {
  std::string name = {};
  std::string id = {};  // empty: never attached
  bool wait = false;
  std::int32_t notify_window = 0;
  std::string command = {};
  std::string sent = {};
};

std::vector<SendCase> send_cases() {
  // The placeholder matches in either case and is replaced in one pass: the id "<id>x" goes in as
  // it is and is not expanded again. The flag words come last, wait before notify, even on a
  // command without a placeholder. A character outside Latin-1 becomes a single question mark.
  return {
      {.name = "no_placeholder", .id = "cd1", .command = "close all", .sent = "close all"},
      {.name = "one_placeholder",
       .id = "cd1",
       .command = "status <ID> mode",
       .sent = "status cd1 mode"},
      {.name = "placeholder_twice",
       .id = "cd1",
       .command = "seek <ID> to <ID>",
       .sent = "seek cd1 to cd1"},
      {.name = "placeholder_small_and_mixed",
       .id = "cd1",
       .command = "play <id> from <iD>",
       .sent = "play cd1 from cd1"},
      {.name = "placeholder_at_both_ends", .id = "7", .command = "<ID><ID>", .sent = "77"},
      {.name = "id_is_not_searched_again",
       .id = "<id>x",
       .command = "status <ID> mode",
       .sent = "status <id>x mode"},
      {.name = "before_attach", .id = "", .command = "status <ID> mode", .sent = "status  mode"},
      {.name = "wait_only",
       .id = "cd1",
       .wait = true,
       .command = "play <ID>",
       .sent = "play cd1 wait"},
      {.name = "notify_only",
       .id = "cd1",
       .notify_window = live_window,
       .command = "play <ID>",
       .sent = "play cd1 notify"},
      {.name = "wait_then_notify",
       .id = "cd1",
       .wait = true,
       .notify_window = live_window,
       .command = "play <ID>",
       .sent = "play cd1 wait notify"},
      {.name = "flags_without_placeholder",
       .id = "",
       .wait = true,
       .notify_window = live_window,
       .command = "close all",
       .sent = "close all wait notify"},
      {.name = "latin1_text",
       .id = "cd1",
       .command = "info <ID> caf\u00e9",
       .sent = "info cd1 caf\xe9"},
      {.name = "outside_latin1", .id = "cd1", .command = "info <ID> \u2603", .sent = "info cd1 ?"},
  };
}

class SendCommandTest : public ::testing::TestWithParam<SendCase> {
 protected:
  ChannelFixture f;
};

TEST_P(SendCommandTest, SendsTheFinishedCommand) {
  const auto& c = GetParam();
  // Opened for each row because hWndNotify refuses a handle that names no window; rows with a
  // notify_window of 0 are unaffected.
  f.services->open_window(live_window);
  if (!c.id.empty()) f.channel.Attach(c.id);
  f.channel.Wait(c.wait);
  f.channel.hWndNotify(c.notify_window);
  f.services->reply("done");

  EXPECT_EQ(f.channel.SendCommand(c.command), "done");
  // Stops the test here when nothing was sent, since the lines below index the first entry.
  ASSERT_EQ(f.services->sent().size(), 1u);
  EXPECT_EQ(f.services->sent()[0].command, c.sent);
  EXPECT_EQ(f.services->sent()[0].reply_size, 128u);
  // The notification window travels as the callback argument, besides the word notify in the text;
  // without a window it is 0.
  EXPECT_EQ(f.services->sent()[0].callback, static_cast<HWND>(c.notify_window));
}

INSTANTIATE_TEST_SUITE_P(Commands, SendCommandTest, ::testing::ValuesIn(send_cases()),
                         support::case_name);

struct ReplyCase {
  std::string name = {};
  bool raw = false;  // the bytes go into the buffer as they are, with no NUL added
  std::string content = {};
  std::string reply = {};
};

std::vector<ReplyCase> reply_cases() {
  // Contents with a NUL inside are given their length, because a string built from a bare literal
  // would end at the first NUL. The buffer starts out as spaces: three bytes without a NUL come
  // back followed by 125 of them. In the last row 64 UTF-16 units fill the 128 bytes exactly,
  // leaving no room for a terminator.
  return {
      {.name = "word", .content = "playing", .reply = "playing"},
      {.name = "empty", .content = "", .reply = ""},
      {.name = "blanks_kept", .content = " 5 ", .reply = " 5 "},
      {.name = "latin1_letter", .content = "caf\xe9", .reply = "caf\u00e9"},
      {.name = "cut_at_first_nul",
       .raw = true,
       .content = std::string("abc\0def\0", 8),
       .reply = "abc"},
      {.name = "latin1_letter_cut_at_nul",
       .raw = true,
       .content = std::string("caf\xe9\0\xe9", 6),
       .reply = "caf\u00e9"},
      {.name = "no_nul_keeps_the_spaces",
       .raw = true,
       .content = "abc",
       .reply = "abc" + std::string(125, ' ')},
      {.name = "full_buffer_without_nul",
       .raw = true,
       .content = std::string(128, 'x'),
       .reply = std::string(128, 'x')},
      {.name = "utf16_cut_at_nul",
       .raw = true,
       .content = utf16le(u"playing", with_nul),
       .reply = "playing"},
      {.name = "utf16_latin_letters",
       .raw = true,
       .content = utf16le(u"\u00c4rger", with_nul),
       .reply = "\u00c4rger"},
      {.name = "utf16_cyrillic",
       .raw = true,
       .content = utf16le(u"\u041f\u0440\u0438\u0432\u043e\u0434", with_nul),
       .reply = "\u041f\u0440\u0438\u0432\u043e\u0434"},
      {.name = "utf16_chinese",
       .raw = true,
       .content = utf16le(u"\u865a\u62df\u5149\u9a71", with_nul),
       .reply = "\u865a\u62df\u5149\u9a71"},
      {.name = "utf16_without_nul",
       .raw = true,
       .content = utf16le(std::u16string(64, u'a')),
       .reply = std::string(64, 'a')},
  };
}

class ReplyTest : public ::testing::TestWithParam<ReplyCase> {
 protected:
  ChannelFixture f;
};

TEST_P(ReplyTest, CleansTheBuffer) {
  const auto& c = GetParam();
  f.channel.Attach("cd1");
  // reply() adds a NUL, so the rows about a missing or early NUL have to place their bytes with
  // reply_bytes().
  if (c.raw) {
    f.services->reply_bytes(c.content);
  } else {
    f.services->reply(c.content);
  }
  EXPECT_EQ(f.channel.SendCommand("status <ID> mode"), c.reply);
  // The test for UTF-16 is given the whole buffer of 128 bytes, whatever the length of the reply,
  // and is the last service call of a send.
  EXPECT_EQ(f.services->calls().back(), "IsTextUnicode(128, 15)");
}

INSTANTIATE_TEST_SUITE_P(Replies, ReplyTest, ::testing::ValuesIn(reply_cases()),
                         support::case_name);

TEST(MCIDevice, CreatingAndDestroyingSendsNothing) {
  auto services = std::make_shared<testing::RecordingMciServices>();
  {
    // The inner block destroys the channel before the record is read, so a command sent by its
    // destructor would show up.
    MCIDevice channel(services);
    channel.Attach("cd1");
    EXPECT_EQ(channel.ID(), "cd1");
    EXPECT_EQ(channel.hWndNotify(), 0);
    EXPECT_FALSE(channel.Wait());
  }
  // Looks at calls() and not just sent commands, so a window test or a device lookup would count
  // as well.
  EXPECT_TRUE(services->calls().empty());
}

TEST(MCIDevice, SettingsApplyToLaterSends) {
  ChannelFixture f;
  // Has to come before Attach, which raises error 380 for a window that does not exist.
  f.services->open_window(live_window);
  f.channel.Attach("cd1", live_window);
  EXPECT_EQ(f.channel.hWndNotify(), static_cast<std::int32_t>(live_window));
  f.channel.SendCommand("play <ID>");
  // Each send uses the settings of its moment: the first has notify alone, the second wait alone,
  // and CloseAll goes out bare once both are off.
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
  // An empty id counts as not attached. After a real id such as cd1, a second Attach would raise
  // error 5.
  f.channel.Attach("");
  EXPECT_EQ(f.channel.ID(), "");
  f.channel.Attach("cd2");
  EXPECT_EQ(f.channel.ID(), "cd2");
}

}  // namespace
}  // namespace mci
