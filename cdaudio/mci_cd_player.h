#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "cdaudio/codes.h"
#include "cdaudio/position_value.h"
#include "mci/mci_device.h"

namespace cdaudio {

// The audio-CD drive as one object: construction opens the MCI "cdaudio" device under an alias
// of the instance's own ("CDPlayer_" and the instance's address), and the release of the last
// holder stops it if needed and closes it. Every read asks the device again; nothing is cached.
// Failures reach the caller as mci::RaisedError. One thread at a time.
class MciCDPlayer {
 public:
  // Opens the device. Raises the channel's error when "open" fails; then no instance exists.
  static std::shared_ptr<MciCDPlayer> Create(
      std::shared_ptr<mci::MciServices> services = mci::platform_services());
  ~MciCDPlayer();
  MciCDPlayer(const MciCDPlayer&) = delete;
  MciCDPlayer& operator=(const MciCDPlayer&) = delete;

  // The operations in the order in which the device model declares them.
  bool Wait() const;
  void Wait(bool NewValue);
  void AbortKey(std::int32_t NewValue);
  std::int32_t hWndNotifyTo() const;
  void hWndNotifyTo(std::int32_t NewValue);
  void DoorOpen(bool NewValue);
  bool DoorOpen();
  void TimeFormat(TimeFormatCode NewValue);
  TimeFormatCode TimeFormat();

  void PlayCD(std::int32_t FromPos = 0, std::int32_t ToPos = 0);
  void StopCD();

  std::int32_t Track();
  void Track(std::int32_t NewValue);
  std::int32_t TrackType(std::int32_t Track);
  std::int32_t Tracks();
  void Position(const PositionValue& NewValue);
  PositionValue Position();
  PositionValue TrackStart(std::int32_t Track);
  std::string TrackLength(std::int32_t Track);
  PositionValue Start();
  PositionValue Length();

  bool Ready();
  bool Present();
  std::string State();

  void GotoStart();
  void GotoEnd();
  void Paused(bool NewValue);
  bool Paused();
  bool Stopped();
  bool Playing();
  void SoundOn(SpeakerCode Speaker, bool NewValue);
  // Both channels.
  void SoundOn(bool NewValue);
  PositionValue ID();
  PositionValue UPC();
  std::string ProductInfo();
  // The disc's CD-Text title and artist, or those of track `Track` when it is not 0; empty when
  // the disc names none.
  std::string Title(std::int32_t Track = 0);
  std::string Artist(std::int32_t Track = 0);
  // The output's volume, 0 to 1000 (1000 leaves the samples as read): "setaudio <ID> volume to",
  // an extension of ours. It is the drive's while the device is open.
  std::int32_t Volume();
  void Volume(std::int32_t NewValue);

 private:
  explicit MciCDPlayer(std::shared_ptr<mci::MciServices> services);
  // The channel, created on first use (during construction).
  mci::MCIDevice& channel();
  const mci::MCIDevice& channel() const;
  std::string send(const std::string& command);
  // send() for the commands of destruction, which must reach the device even when the
  // notification window has gone.
  std::string send_on_release(const std::string& command);

  std::shared_ptr<mci::MciServices> services_;
  std::unique_ptr<mci::MCIDevice> channel_;
};

}  // namespace cdaudio
