/*
 * Wraps a shared disc source in one that can be owned uniquely: the overrides call the target and
 * hand back its answer. Destroying the wrapper releases only its own share, so the disc lives on
 * while another handle exists. The wrapper adds no locking, so calls from several threads are as
 * safe as the target makes them.
 */
#include "platform/disc/testing/forwarding_source.h"

#include <utility>

namespace platform::disc {
namespace {

class ForwardingSource final : public DiscSource {
 public:
  explicit ForwardingSource(std::shared_ptr<DiscSource> target) : target_(std::move(target)) {}

  DriveStatus probe() override { return target_->probe(); }
  std::optional<TableOfContents> read_toc() override { return target_->read_toc(); }
  int read_audio(int32_t start, int count, std::byte* out) override {
    return target_->read_audio(start, count, out);
  }
  std::string product() override { return target_->product(); }
  std::string media_catalog_number() override { return target_->media_catalog_number(); }
  bool set_tray(bool open) override { return target_->set_tray(open); }
  bool can_eject() const override { return target_->can_eject(); }
  void prefer_low_speed() override { target_->prefer_low_speed(); }
  std::string lock_path() const override { return target_->lock_path(); }

 private:
  std::shared_ptr<DiscSource> target_;
};

}  // namespace

// target must not be null, as the overrides dereference it unchecked.
std::unique_ptr<DiscSource> forward_to(std::shared_ptr<DiscSource> target) {
  return std::make_unique<ForwardingSource>(std::move(target));
}

}  // namespace platform::disc
