/*
 * Follows a program's window from outside through its own X connection. `start` subscribes to the
 * root window's child events and keeps a picture of the whole screen; `wait_for_map` then finds
 * the window in those events, and its geometry is passed to the two polling methods.
 * `wait_for_paint` compares the screen with the kept picture, while `last_change_of_rows` compares
 * successive captures with each other. Captures are read from the root window, so they hold
 * whatever is visible in that area, including other windows on top.
 */
#include "bench/window_watch.h"

#include <poll.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "tools/xcb/xcb_reply.h"

namespace bench {
namespace {

using tools::xcb::Reply;
using tools::xcb::reply_of;

// Only the 24 colour bits: the padding byte of a 32-bit pixel says nothing about painting.
constexpr std::uint32_t colour_planes = 0x00ffffff;

}  // namespace

// Owns the connection and what `start` learned about the screen. `start` fills it step by step,
// and its early returns rely on the destructor to close the connection.
struct WindowWatch::State {
  xcb_connection_t* connection = nullptr;
  xcb_screen_t* screen = nullptr;
  // While this is XCB_ATOM_NONE no window yields a pid, and `wait_for_map` then treats each one as
  // having no owner property.
  xcb_atom_t net_wm_pid = XCB_ATOM_NONE;
  // This and the padding below are replaced by the server's values for the root window's depth.
  int bits_per_pixel = 32;
  int scanline_pad_bits = 32;
  std::vector<std::uint8_t> background;  // the whole screen before the program started
  int background_stride = 0;

  ~State() {
    // xcb_connect returns an object even when connecting failed, and that one has to be released
    // too.
    if (connection != nullptr) xcb_disconnect(connection);
  }

  // Bytes from one image row to the next, rounded up to the server's padding unit. For 3 pixels of
  // 24 bits with 32-bit padding: 72 bits become 3 units, (72 + 31) / 32, which is 12 bytes rather
  // than 9.
  int stride_of(int width) const {
    const int bits = width * bits_per_pixel;
    return (bits + scanline_pad_bits - 1) / scanline_pad_bits * scanline_pad_bits / 8;
  }

  // The rectangle must lie within the screen, or the server answers with an error and the result
  // is null; callers clamp first. The coordinates are narrowed to the protocol's 16-bit fields.
  Reply<xcb_get_image_reply_t> image(int x, int y, int width, int height) const {
    const auto cookie = xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root,
                                      static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                                      static_cast<std::uint16_t>(width),
                                      static_cast<std::uint16_t>(height), colour_planes);
    return reply_of(xcb_get_image_reply(connection, cookie, nullptr));
  }

  // Asks for one 32-bit unit of the property. A window without it gives a reply of format 0, and a
  // window that has gone gives no reply; both end as nullopt.
  std::optional<pid_t> pid_of(xcb_window_t window) const {
    auto reply = reply_of(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, net_wm_pid, XCB_ATOM_CARDINAL, 0, 1),
        nullptr));
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4) {
      return std::nullopt;
    }
    std::uint32_t pid = 0;
    // Copied out instead of read through a cast pointer, which would depend on alignment and
    // aliasing.
    std::memcpy(&pid, xcb_get_property_value(reply.get()), sizeof pid);
    return static_cast<pid_t>(pid);
  }

  std::optional<MappedWindow> geometry_of(xcb_window_t window) const {
    auto geometry =
        reply_of(xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr));
    // A window's own x and y are relative to its parent, which may be a window manager's frame.
    // Translating its corner (0, 0) to the root gives the screen position that the captures need.
    auto origin = reply_of(xcb_translate_coordinates_reply(
        connection, xcb_translate_coordinates(connection, window, screen->root, 0, 0), nullptr));
    // The window can be destroyed between its event and these requests.
    if (!geometry || !origin) return std::nullopt;
    return MappedWindow{.id = window,
                        .x = origin->dst_x,
                        .y = origin->dst_y,
                        .width = geometry->width,
                        .height = geometry->height};
  }
};

WindowWatch::WindowWatch(std::unique_ptr<State> state) : state_(std::move(state)) {}
WindowWatch::~WindowWatch() = default;

std::unique_ptr<WindowWatch> WindowWatch::start(const std::string& display, std::string& error) {
  auto state = std::make_unique<State>();
  state->connection = xcb_connect(display.empty() ? nullptr : display.c_str(), nullptr);
  if (xcb_connection_has_error(state->connection) != 0) {
    error = "cannot connect to the X display " + (display.empty() ? "$DISPLAY" : display);
    return nullptr;
  }
  const xcb_setup_t* setup = xcb_get_setup(state->connection);
  state->screen = xcb_setup_roots_iterator(setup).data;
  for (auto format = xcb_setup_pixmap_formats_iterator(setup); format.rem != 0;
       xcb_format_next(&format)) {
    // Image rows are laid out by the format that belongs to the root's depth; a depth of 24, for
    // instance, is commonly stored in 32 bits per pixel.
    if (format.data->depth == state->screen->root_depth) {
      state->bits_per_pixel = format.data->bits_per_pixel;
      state->scanline_pad_bits = format.data->scanline_pad;
    }
  }
  // The comparisons work on whole bytes, so a pixel must fill at least one.
  if (state->bits_per_pixel < 8) {
    error = "screen depth " + std::to_string(state->screen->root_depth) + " is not supported";
    return nullptr;
  }

  static constexpr std::string_view pid_atom = "_NET_WM_PID";
  // The 0 asks the server to create the atom if it does not exist yet. The program being watched
  // may be the first to use the name, and will then get the same atom.
  auto atom = reply_of(xcb_intern_atom_reply(
      state->connection, xcb_intern_atom(state->connection, 0, pid_atom.size(), pid_atom.data()),
      nullptr));
  if (atom) state->net_wm_pid = atom->atom;

  const std::uint32_t events = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  // The checked form waits for the server's verdict, so a refusal is reported here and not later
  // as an entry in the event queue.
  auto check = xcb_request_check(
      state->connection, xcb_change_window_attributes_checked(
                             state->connection, state->screen->root, XCB_CW_EVENT_MASK, &events));
  if (check) {
    std::free(check);
    error = "cannot watch the root window";
    return nullptr;
  }

  const int width = state->screen->width_in_pixels;
  const int height = state->screen->height_in_pixels;
  // Taken after the subscription, and both come before the program starts: a window mapped early
  // is then queued as an event and is not part of the background.
  auto picture = state->image(0, 0, width, height);
  if (!picture) {
    error = "cannot read the screen";
    return nullptr;
  }
  const auto* data = xcb_get_image_data(picture.get());
  state->background.assign(data, data + xcb_get_image_data_length(picture.get()));
  state->background_stride = state->stride_of(width);
  // `wait_for_paint` indexes the background by this stride without further checks, so the picture
  // must hold all the rows.
  if (static_cast<std::size_t>(state->background_stride) * height > state->background.size()) {
    error = "unexpected screen image layout";
    return nullptr;
  }
  // The constructor is private, which rules out std::make_unique.
  return std::unique_ptr<WindowWatch>(new WindowWatch(std::move(state)));
}

std::optional<MappedWindow> WindowWatch::wait_for_map(
    pid_t pid, std::chrono::steady_clock::time_point deadline, const KeepWaiting& keep_waiting) {
  xcb_connection_t* connection = state_->connection;
  pollfd descriptor{.fd = xcb_get_file_descriptor(connection), .events = POLLIN, .revents = 0};
  while (std::chrono::steady_clock::now() < deadline && keep_waiting()) {
    // The queue is emptied before sleeping. xcb may already have read events while it waited for a
    // reply, and the descriptor does not become readable for those.
    while (auto event = reply_of(xcb_poll_for_event(connection))) {
      // The top bit only marks events sent by another client and is masked off.
      if ((event->response_type & 0x7f) != XCB_MAP_NOTIFY) continue;
      const auto* map = reinterpret_cast<const xcb_map_notify_event_t*>(event.get());
      if (map->event != state_->screen->root || map->override_redirect != 0) continue;
      const auto owner = state_->pid_of(map->window);
      if (owner && *owner != pid) continue;
      // A window that vanished again gives no geometry, and the search goes on with the next
      // event.
      if (auto window = state_->geometry_of(map->window)) return window;
    }
    // xcb_poll_for_event also returns null on a broken connection, which has to be told apart from
    // an empty queue.
    if (xcb_connection_has_error(connection) != 0) return std::nullopt;
    // A short timeout: the program may end without ever mapping a window.
    ::poll(&descriptor, 1, 5);
  }
  return std::nullopt;
}

bool WindowWatch::wait_for_paint(const MappedWindow& window,
                                 std::chrono::milliseconds poll_interval,
                                 std::chrono::steady_clock::time_point deadline,
                                 const KeepWaiting& keep_waiting) {
  const int screen_width = state_->screen->width_in_pixels;
  const int screen_height = state_->screen->height_in_pixels;
  // Cuts the window to its visible part. With x = -10 and width 374, left is 0 and right is 364,
  // so 364 columns are compared.
  const int left = std::clamp(window.x, 0, screen_width);
  const int top = std::clamp(window.y, 0, screen_height);
  const int right = std::clamp(window.x + window.width, 0, screen_width);
  const int bottom = std::clamp(window.y + window.height, 0, screen_height);
  if (right <= left || bottom <= top) return false;  // nothing of it on the screen
  const int width = right - left;
  const int height = bottom - top;
  const int stride = state_->stride_of(width);
  // Pixel bytes only, without the padding at the end of a row, whose content means nothing.
  const std::size_t row_bytes = static_cast<std::size_t>(width) * state_->bits_per_pixel / 8;
  // The background covers the whole screen, so its rows are entered at the window's left edge:
  // with left = 100 and 32 bits per pixel, 400 bytes in. The capture starts at the window and
  // needs no such offset.
  const std::size_t pixel_offset = static_cast<std::size_t>(left) * state_->bits_per_pixel / 8;

  while (std::chrono::steady_clock::now() < deadline && keep_waiting()) {
    auto picture = state_->image(left, top, width, height);
    if (!picture) return false;  // the window or the connection is gone
    const std::uint8_t* now = xcb_get_image_data(picture.get());
    if (static_cast<std::size_t>(xcb_get_image_data_length(picture.get())) <
        static_cast<std::size_t>(stride) * height) {
      return false;
    }
    for (int row = 0; row < height; ++row) {
      const std::uint8_t* before = state_->background.data() +
                                   static_cast<std::size_t>(top + row) * state_->background_stride +
                                   pixel_offset;
      // One differing pixel is enough. A window that has painted exactly what was there before
      // still counts as unpainted.
      if (std::memcmp(now + static_cast<std::size_t>(row) * stride, before, row_bytes) != 0) {
        return true;
      }
    }
    std::this_thread::sleep_for(poll_interval);
  }
  return false;
}

std::optional<std::chrono::steady_clock::time_point> WindowWatch::last_change_of_rows(
    const MappedWindow& window, int rows, std::chrono::steady_clock::time_point painted,
    std::chrono::milliseconds poll_interval, std::chrono::steady_clock::time_point until,
    const KeepWaiting& keep_waiting) {
  const int left = std::clamp(window.x, 0, static_cast<int>(state_->screen->width_in_pixels));
  const int top = std::clamp(window.y, 0, static_cast<int>(state_->screen->height_in_pixels));
  const int right =
      std::clamp(window.x + window.width, 0, static_cast<int>(state_->screen->width_in_pixels));
  // Rows are counted from the window's own top, even when that is off the screen: with y = -10 and
  // rows = 41 the area is screen rows 0 to 30.
  const int bottom = std::clamp(window.y + std::min(rows, window.height), 0,
                                static_cast<int>(state_->screen->height_in_pixels));
  if (right <= left || bottom <= top) return std::nullopt;
  const int width = right - left;
  const int height = bottom - top;
  const int stride = state_->stride_of(width);
  const std::size_t row_bytes = static_cast<std::size_t>(width) * state_->bits_per_pixel / 8;

  std::vector<std::uint8_t> previous;
  // Rows are packed here without their padding, so that comparing the vectors compares pixels
  // only.
  std::vector<std::uint8_t> now(row_bytes * height);
  auto changed = painted;
  while (std::chrono::steady_clock::now() < until && keep_waiting()) {
    // Read before the capture is requested, so a change is dated to the start of the capture that
    // first shows it. The precision is about one poll interval plus the time of a capture.
    const auto taken = std::chrono::steady_clock::now();
    auto picture = state_->image(left, top, width, height);
    if (!picture || static_cast<std::size_t>(xcb_get_image_data_length(picture.get())) <
                        static_cast<std::size_t>(stride) * height) {
      return std::nullopt;
    }
    const std::uint8_t* data = xcb_get_image_data(picture.get());
    for (int row = 0; row < height; ++row) {
      std::memcpy(now.data() + row * row_bytes, data + static_cast<std::size_t>(row) * stride,
                  row_bytes);
    }
    // The first capture has nothing to be compared with and only sets the baseline; `changed`
    // stays at `painted` until two captures differ.
    if (!previous.empty() && now != previous) changed = taken;
    previous = now;
    std::this_thread::sleep_for(poll_interval);
  }
  return changed;
}

bool WindowWatch::click(int x, int y, std::string& error) {
  xcb_connection_t* connection = state_->connection;
  const xcb_window_t root = state_->screen->root;
  constexpr std::uint8_t left_button = 1;
  // The motion comes first because the button events carry no position of their own: they act
  // where the pointer is. All three are requested before the first check, so no wait for the
  // server falls between press and release.
  const std::array<xcb_void_cookie_t, 3> cookies = {
      xcb_test_fake_input_checked(connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root,
                                  static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), 0),
      xcb_test_fake_input_checked(connection, XCB_BUTTON_PRESS, left_button, XCB_CURRENT_TIME, root,
                                  0, 0, 0),
      xcb_test_fake_input_checked(connection, XCB_BUTTON_RELEASE, left_button, XCB_CURRENT_TIME,
                                  root, 0, 0, 0)};
  // Each check waits for the server, so the click has been delivered when this returns.
  for (const auto cookie : cookies) {
    if (auto failure = reply_of(xcb_request_check(connection, cookie))) {
      error = "the X server has no XTEST extension or refused a synthetic click";
      return false;
    }
  }
  return true;
}

}  // namespace bench
