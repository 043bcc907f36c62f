/*
 * Turns calls on the player into MCI command strings and the device's text replies back into
 * values. The constructor attaches an alias to the channel and opens the device under it;
 * operations that talk to the device then go through send(), where <ID> stands for that alias.
 * Stopping or changing the track is built from smaller operations, so one call can send several
 * commands, and an error raised by one of them leaves the later ones unsent. Words in replies are
 * compared exactly, upper and lower case included.
 */
#include "cdaudio/mci_cd_player.h"

#include <utility>

#include "cdaudio/reply_conversion.h"

namespace cdaudio {
namespace {

// The number padded, not its text: -1 gives "-01", as a track count in tt:mm:ss:ff would read.
std::string two_digits_at_least(std::int32_t number) {
  const bool negative = number < 0;
  // Widening to 64 bits before negating keeps -2147483648 defined, as its positive value does not
  // fit 32 bits. The sign goes on after the padding: 9 gives "09", -1 gives "-01" and 100 stays
  // "100".
  std::string digits = std::to_string(negative ? -static_cast<std::int64_t>(number) : number);
  if (digits.size() < 2) digits.insert(0, 2 - digits.size(), '0');
  return negative ? "-" + digits : digits;
}

}  // namespace

std::shared_ptr<MciCDPlayer> MciCDPlayer::Create(std::shared_ptr<mci::MciServices> services) {
  // The constructor is private, so std::make_shared could not call it.
  return std::shared_ptr<MciCDPlayer>(new MciCDPlayer(std::move(services)));
}

MciCDPlayer::MciCDPlayer(std::shared_ptr<mci::MciServices> services)
    : services_(std::move(services)) {
  // The address keeps the aliases of players alive at the same time apart; as a signed decimal it
  // can begin with a minus sign.
  const std::string alias = "CDPlayer_" + std::to_string(reinterpret_cast<std::intptr_t>(this));
  channel().Attach(alias, 0);
  // If this raises, the object was never fully constructed, so the destructor does not run and no
  // stop or close is sent.
  send("open cdaudio alias <ID> shareable");
}

// A failure here ends the sequence; it must not leave the destructor.
MciCDPlayer::~MciCDPlayer() {
  try {
    const std::string mode = send_on_release("status <ID> mode");
    // Any other mode, "paused" included, gets a stop before the close.
    if (mode != "open" && mode != "stopped") send_on_release("stop <ID>");
    send_on_release("close <ID>");
  } catch (...) {
  }
}

// The channel refuses every command once its notification window has gone. The window is often
// gone first when the program ends, and the device must not be left open and playing for that:
// the last commands then go without the notify flag.
std::string MciCDPlayer::send_on_release(const std::string& command) {
  // Read anew for each command, because the window can vanish between two of them.
  const std::int32_t window = channel().hWndNotify();
  if (window != 0 &&
      services_->IsWindow(static_cast<mci::HWND>(static_cast<std::intptr_t>(window))) == 0) {
    channel().hWndNotify(0);
  }
  return send(command);
}

mci::MCIDevice& MciCDPlayer::channel() {
  if (!channel_) channel_ = std::make_unique<mci::MCIDevice>(services_);
  return *channel_;
}

// Creates nothing, so it relies on the constructor having gone through the other overload first.
const mci::MCIDevice& MciCDPlayer::channel() const { return *channel_; }

std::string MciCDPlayer::send(const std::string& command) { return channel().SendCommand(command); }

bool MciCDPlayer::Wait() const { return channel().Wait(); }

void MciCDPlayer::Wait(bool NewValue) { channel().Wait(NewValue); }

void MciCDPlayer::AbortKey(std::int32_t NewValue) {
  if (NewValue == 0) {
    send("break <ID> off");
  } else {
    send("break <ID> on " + std::to_string(NewValue));
  }
}

std::int32_t MciCDPlayer::hWndNotifyTo() const { return channel().hWndNotify(); }

void MciCDPlayer::hWndNotifyTo(std::int32_t NewValue) { channel().hWndNotify(NewValue); }

void MciCDPlayer::DoorOpen(bool NewValue) {
  send(std::string("set <ID> door ") + (NewValue ? "open" : "closed"));
}

bool MciCDPlayer::DoorOpen() { return send("status <ID> mode") == "open"; }

void MciCDPlayer::TimeFormat(TimeFormatCode NewValue) {
  const char* word = nullptr;
  switch (NewValue) {
    case TimeFormatCode::milliseconds:
      word = "milliseconds";
      break;
    case TimeFormatCode::msf:
      word = "msf";
      break;
    case TimeFormatCode::tmsf:
      word = "tmsf";
      break;
  }
  // A number cast to the enum can match no case; it is refused here, before anything is sent.
  if (!word) throw mci::invalid_argument();
  send(std::string("set <ID> time format ") + word);
}

TimeFormatCode MciCDPlayer::TimeFormat() {
  const std::string reply = send("status <ID> time format");
  if (reply == "milliseconds") return TimeFormatCode::milliseconds;
  if (reply == "msf") return TimeFormatCode::msf;
  if (reply == "tmsf") return TimeFormatCode::tmsf;
  throw mci::RaisedError(mci::unexpected_answer_error, "CdPlayer",
                         "TimeFormat failed: (Format=" + reply + ") !");
}

// Zero means "not given", so PlayCD(0, 9) sends "play <ID> to 9"; negative numbers are passed on
// as they are.
void MciCDPlayer::PlayCD(std::int32_t FromPos, std::int32_t ToPos) {
  std::string command = "play <ID>";
  if (FromPos != 0) command += " from " + std::to_string(FromPos);
  if (ToPos != 0) command += " to " + std::to_string(ToPos);
  send(command);
}

// Goes back to the start of the current track after stopping. The stop has to come first:
// Position() asks for the mode and would play on from there if the device still reported
// "playing".
void MciCDPlayer::StopCD() {
  send("stop <ID>");
  const std::int32_t current = Track();
  Position(TrackStart(current));
}

std::int32_t MciCDPlayer::Track() { return reply_to_int32(send("status <ID> current Track")); }

void MciCDPlayer::Track(std::int32_t NewValue) { Position(TrackStart(NewValue)); }

std::int32_t MciCDPlayer::TrackType(std::int32_t Track) {
  return send("status <ID> type track " + std::to_string(Track)) == "audio" ? 0 : 1;
}

std::int32_t MciCDPlayer::Tracks() { return reply_to_int32(send("status <ID> number of tracks")); }

// A playing disc goes on playing from the new place; in any other mode the device only seeks.
void MciCDPlayer::Position(const PositionValue& NewValue) {
  if (send("status <ID> mode") == "playing") {
    send("play <ID> from " + NewValue.to_text());
  } else {
    send("seek <ID> to " + NewValue.to_text());
  }
}

PositionValue MciCDPlayer::Position() {
  return PositionValue::from_reply(send("status <ID> position"));
}

// The reply comes in the current time format, so its value can go straight back to the device
// through Position().
PositionValue MciCDPlayer::TrackStart(std::int32_t Track) {
  return PositionValue::from_reply(send("status <ID> position track " + std::to_string(Track)));
}

std::string MciCDPlayer::TrackLength(std::int32_t Track) {
  return send("status <ID> length track " + std::to_string(Track));
}

PositionValue MciCDPlayer::Start() {
  return PositionValue::from_reply(send("status <ID> start position"));
}

PositionValue MciCDPlayer::Length() {
  // The format decides which commands follow and what kind of value comes back; an unknown one
  // raises here, before a length is asked for.
  const TimeFormatCode format = TimeFormat();
  if (format == TimeFormatCode::milliseconds) {
    return PositionValue(static_cast<double>(reply_to_int32(send("status <ID> length"))));
  }
  if (format == TimeFormatCode::tmsf) {
    const std::int32_t tracks = Tracks();
    // The track count is followed by the last track's length: 9 tracks and "04:05:06" give
    // "09:04:05:06".
    return PositionValue(two_digits_at_least(tracks) + ":" + TrackLength(tracks));
  }
  return PositionValue(send("status <ID> length"));
}

bool MciCDPlayer::Ready() { return reply_to_bool(send("status <ID> ready")); }

bool MciCDPlayer::Present() { return reply_to_bool(send("status <ID> media present")); }

std::string MciCDPlayer::State() { return send("status <ID> mode"); }

void MciCDPlayer::GotoStart() { send("seek <ID> to start"); }

void MciCDPlayer::GotoEnd() { send("seek <ID> to end"); }

void MciCDPlayer::Paused(bool NewValue) { send(NewValue ? "pause <ID>" : "play <ID>"); }

bool MciCDPlayer::Paused() { return send("status <ID> mode") == "stopped"; }

bool MciCDPlayer::Stopped() { return send("status <ID> mode") == "stopped"; }

bool MciCDPlayer::Playing() { return send("status <ID> mode") == "playing"; }

void MciCDPlayer::SoundOn(SpeakerCode Speaker, bool NewValue) {
  // The blanks are part of the word. A code outside the enum leaves it empty, and the device is
  // sent "set <ID> audioon".
  std::string word;
  switch (Speaker) {
    case SpeakerCode::left:
      word = " left ";
      break;
    case SpeakerCode::right:
      word = " right ";
      break;
    case SpeakerCode::both:
      word = " all ";
      break;
  }
  send("set <ID> audio" + word + (NewValue ? "on" : "off"));
}

void MciCDPlayer::SoundOn(bool NewValue) { SoundOn(SpeakerCode::both, NewValue); }

// Built as text without the from_reply() rule, so an answer of digits such as "2000" does not
// become a number.
PositionValue MciCDPlayer::ID() { return PositionValue(send("info <ID> identity")); }

PositionValue MciCDPlayer::UPC() { return PositionValue(send("info <ID> upc")); }

std::string MciCDPlayer::ProductInfo() { return send("info <ID> product"); }

std::int32_t MciCDPlayer::Volume() { return reply_to_int32(send("status <ID> volume")); }

void MciCDPlayer::Volume(std::int32_t NewValue) {
  send("setaudio <ID> volume to " + std::to_string(NewValue));
}

std::string MciCDPlayer::Title(std::int32_t Track) {
  return send(Track == 0 ? "info <ID> title" : "info <ID> title track " + std::to_string(Track));
}

std::string MciCDPlayer::Artist(std::int32_t Track) {
  return send(Track == 0 ? "info <ID> artist" : "info <ID> artist track " + std::to_string(Track));
}

}  // namespace cdaudio
