/*
 * Checks the texts behind MCI error codes, both as error_text returns them and as
 * mciGetErrorStringA copies them into a caller's buffer. A parameterised test compares the two for
 * a list of codes, and a sweep over the code range looks for texts that are too long or used
 * twice. The remaining tests fix the wording a user relies on and the edge cases of the copy: a
 * code without a text, a short buffer and no buffer.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "platform/mci/driver/mci_errors.h"
#include "platform/mci/error_texts.h"
#include "platform/mci/mci.h"
#include "testing/support/case_name.h"

namespace platform::mci {
namespace {

// One code to look up, with a name for its test case. gtest needs case names that are unique and
// made of letters, digits and underscores.
struct Defined {
  std::string name;
  MCIERROR code;
};

// Code 0 is listed too: success has a text of its own and is not treated as an unknown code.
const std::vector<Defined> defined = {
    {"NO_ERROR", 0},
    {"INVALID_DEVICE_ID", MCIERR_INVALID_DEVICE_ID},
    {"UNRECOGNIZED_KEYWORD", MCIERR_UNRECOGNIZED_KEYWORD},
    {"UNRECOGNIZED_COMMAND", MCIERR_UNRECOGNIZED_COMMAND},
    {"HARDWARE", MCIERR_HARDWARE},
    {"INVALID_DEVICE_NAME", MCIERR_INVALID_DEVICE_NAME},
    {"DEVICE_OPEN", MCIERR_DEVICE_OPEN},
    {"CANNOT_LOAD_DRIVER", MCIERR_CANNOT_LOAD_DRIVER},
    {"MISSING_COMMAND_STRING", MCIERR_MISSING_COMMAND_STRING},
    {"PARAM_OVERFLOW", MCIERR_PARAM_OVERFLOW},
    {"MISSING_STRING_ARGUMENT", MCIERR_MISSING_STRING_ARGUMENT},
    {"BAD_INTEGER", MCIERR_BAD_INTEGER},
    {"MISSING_PARAMETER", MCIERR_MISSING_PARAMETER},
    {"UNSUPPORTED_FUNCTION", MCIERR_UNSUPPORTED_FUNCTION},
    {"DEVICE_NOT_READY", MCIERR_DEVICE_NOT_READY},
    {"CANNOT_USE_ALL", MCIERR_CANNOT_USE_ALL},
    {"OUTOFRANGE", MCIERR_OUTOFRANGE},
    {"FLAGS_NOT_COMPATIBLE", MCIERR_FLAGS_NOT_COMPATIBLE},
    {"DUPLICATE_ALIAS", MCIERR_DUPLICATE_ALIAS},
    {"BAD_CONSTANT", MCIERR_BAD_CONSTANT},
    {"MUST_USE_SHAREABLE", MCIERR_MUST_USE_SHAREABLE},
    {"MISSING_DEVICE_NAME", MCIERR_MISSING_DEVICE_NAME},
    {"BAD_TIME_FORMAT", MCIERR_BAD_TIME_FORMAT},
    {"NO_CLOSING_QUOTE", MCIERR_NO_CLOSING_QUOTE},
    {"DUPLICATE_FLAGS", MCIERR_DUPLICATE_FLAGS},
    {"NULL_PARAMETER_BLOCK", MCIERR_NULL_PARAMETER_BLOCK},
    {"NOTIFY_ON_AUTO_OPEN", MCIERR_NOTIFY_ON_AUTO_OPEN},
    {"ILLEGAL_FOR_AUTO_OPEN", MCIERR_ILLEGAL_FOR_AUTO_OPEN},
    {"EXTRA_CHARACTERS", MCIERR_EXTRA_CHARACTERS},
    {"DEVICE_NOT_INSTALLED", MCIERR_DEVICE_NOT_INSTALLED},
    {"NO_IDENTITY", MCIERR_NO_IDENTITY},
};

class DefinedErrorText : public ::testing::TestWithParam<Defined> {};

TEST_P(DefinedErrorText, IsCopiedWholeWithItsNul) {
  char text[128];
  // With the buffer filled beforehand, the NUL that strlen finds must have been written by the
  // call. A length below 128 then means the text and its NUL fit the buffer uncut.
  std::memset(text, 'x', sizeof text);
  ASSERT_NE(mciGetErrorStringA(GetParam().code, text, sizeof text), 0);
  const size_t length = std::strlen(text);
  EXPECT_GT(length, 10u);
  EXPECT_LT(length, 128u);
  EXPECT_EQ(std::string(text), std::string(error_text(GetParam().code)));
}

INSTANTIATE_TEST_SUITE_P(Codes, DefinedErrorText, ::testing::ValuesIn(defined), support::case_name);

TEST(ErrorText, EveryCodeOfTheRangeHasItsOwnText) {
  std::set<std::string> texts;
  int defined_count = 0;
  for (MCIERROR code = MCIERR_BASE; code < MCIERR_CUSTOM_DRIVER_BASE; ++code) {
    const std::string_view text = error_text(code);
    // Codes in the range need not all be in use; an empty text marks a gap and is not counted.
    if (text.empty()) continue;
    ++defined_count;
    EXPECT_LT(text.size(), 128u) << code;
    // The set drops repeated texts, so its size against the count shows sharing: 50 codes with one
    // shared pair give 49 texts. A new code with a copied text breaks the last check.
    texts.emplace(text);
  }
  EXPECT_GE(defined_count, 50);
  // The two device-name length errors share one text; all others differ.
  EXPECT_EQ(static_cast<int>(texts.size()), defined_count - 1);
}

// With no drive the player shows this text and closes: it says what is missing and what a desktop
// user, who sets no environment variables, can do about it.
TEST(ErrorText, NoDriveSaysWhatIsMissingAndWhatToDo) {
  const std::string text(error_text(MCIERR_DEVICE_NOT_INSTALLED));
  EXPECT_NE(text.find("No CD drive"), std::string::npos) << text;
  EXPECT_NE(text.find("Connect a CD drive"), std::string::npos) << text;
  EXPECT_NE(text.find("cdplayer disc.cue"), std::string::npos) << text;
  EXPECT_EQ(text.find("MCI_CDAUDIO_DEVICE"), std::string::npos) << text;
}

// A named device that is no CD drive, or one this user may not open, is no missing drive.
TEST(ErrorText, AnUnusableFileOrDriveSaysItIsNoDrive) {
  const std::string text(error_text(MCIERR_INVALID_FILE));
  // The search is case-sensitive, so the small "no" sets this text apart from the one for a
  // missing drive.
  EXPECT_NE(text.find("no CD drive"), std::string::npos) << text;
  EXPECT_NE(text.find("may not be opened"), std::string::npos) << text;
}

TEST(ErrorText, UnknownCodeGivesFalseAndAnEmptyText) {
  for (const MCIERROR code :
       {MCIERROR{1}, MCIERROR{258}, MCIERROR{283}, MCIERROR{512}, MCIERROR{0xFFFFFFFF}}) {
    // The buffer starts out filled, so an empty result proves that the call cleared it although it
    // returned 0.
    char text[16] = "unchanged";
    EXPECT_EQ(mciGetErrorStringA(code, text, sizeof text), 0) << code;
    EXPECT_STREQ(text, "") << code;
  }
}

TEST(ErrorText, ShortBufferIsCutAndNeverOverrun) {
  char text[12];
  std::memset(text, '#', sizeof text);
  // Size 8 leaves room for 7 characters and the NUL, and a cut text still counts as success. The
  // four bytes after it must keep their '#'.
  EXPECT_NE(mciGetErrorStringA(MCIERR_HARDWARE, text, 8), 0);
  EXPECT_EQ(std::string(text), std::string(error_text(MCIERR_HARDWARE).substr(0, 7)));
  for (size_t i = 8; i < sizeof text; ++i) EXPECT_EQ(text[i], '#') << i;

  char one = '#';
  // A buffer of one byte holds just the NUL, and the call still succeeds.
  EXPECT_NE(mciGetErrorStringA(MCIERR_HARDWARE, &one, 1), 0);
  EXPECT_EQ(one, '\0');
}

TEST(ErrorText, NoBufferGivesFalse) {
  char text = '#';
  EXPECT_EQ(mciGetErrorStringA(MCIERR_HARDWARE, nullptr, 128), 0);
  // Size 0 leaves no room even for a NUL, so the byte must stay as it was.
  EXPECT_EQ(mciGetErrorStringA(MCIERR_HARDWARE, &text, 0), 0);
  EXPECT_EQ(text, '#');
}

}  // namespace
}  // namespace platform::mci
