// screenshot: waits for a top-level window on the X display whose title starts with a prefix and
// saves its contents as a PNG. Used by the scripts to show the player on a virtual display.
#include <xcb/xcb.h>

#include <QImage>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "tools/xcb/xcb_reply.h"

namespace {

constexpr std::string_view usage =
    "usage: screenshot [--timeout MS] [--not TITLE] TITLE_PREFIX OUT.png\n"
    "Waits until a mapped top-level window's title starts with TITLE_PREFIX (and is not TITLE),\n"
    "then writes its contents to OUT.png. Exit status 0 saved, 1 no such window or no display,\n"
    "2 usage error.\n";

// An empty `excluded` stands for no --not option.
struct Options {
  std::string prefix;
  std::string excluded;
  std::string output;
  int timeout_ms = 20000;
};

// Gives nullopt for every usage error. An option in last place has no value to take, so it falls
// through to the branch for unknown options and is refused there.
std::optional<Options> parse(int argc, char** argv) {
  Options options;
  int positional = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--timeout" && i + 1 < argc) {
      options.timeout_ms = std::atoi(argv[++i]);
    } else if (argument == "--not" && i + 1 < argc) {
      options.excluded = argv[++i];
    } else if (!argument.empty() && argument.front() == '-') {
      return std::nullopt;
    } else if (positional == 0) {
      options.prefix = argument, ++positional;
    } else if (positional == 1) {
      options.output = argument, ++positional;
    } else {
      return std::nullopt;
    }
  }
  // atoi gives 0 for text that is not a number, so "--timeout abc" is refused here too.
  if (positional != 2 || options.timeout_ms <= 0) return std::nullopt;
  return options;
}

using tools::xcb::reply_of;

// Gives an empty string when the request fails or the window has no title. The length limit of
// 1024 counts 32-bit units, so up to 4096 bytes are fetched.
std::string title_of(xcb_connection_t* connection, xcb_window_t window) {
  const auto cookie =
      xcb_get_property(connection, 0, window, XCB_ATOM_WM_NAME, XCB_ATOM_ANY, 0, 1024);
  auto reply = reply_of(xcb_get_property_reply(connection, cookie, nullptr));
  if (!reply) return {};
  const auto* text = static_cast<const char*>(xcb_get_property_value(reply.get()));
  // The property's bytes carry no terminating zero, so the length has to be passed along.
  return std::string(text, xcb_get_property_value_length(reply.get()));
}

// Viewable is stricter than mapped: the window's ancestors must be mapped as well.
bool is_mapped(xcb_connection_t* connection, xcb_window_t window) {
  auto reply = reply_of(xcb_get_window_attributes_reply(
      connection, xcb_get_window_attributes(connection, window), nullptr));
  return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
}

// Looks only at direct children of the root. The server lists them from the bottom of the stack to
// the top, so of several matches the lowest one is taken.
std::optional<xcb_window_t> find_window(xcb_connection_t* connection, xcb_window_t root,
                                        const Options& options) {
  auto tree = reply_of(xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr));
  if (!tree) return std::nullopt;
  const xcb_window_t* children = xcb_query_tree_children(tree.get());
  for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
    const std::string title = title_of(connection, children[i]);
    // Without --not the comparison is with an empty string, which rules out just the untitled
    // windows. The mapped test comes last, so its round trip to the server is spent only on
    // windows whose title fits.
    if (title.rfind(options.prefix, 0) == 0 && title != options.excluded &&
        is_mapped(connection, children[i])) {
      return children[i];
    }
  }
  return std::nullopt;
}

bool save(xcb_connection_t* connection, xcb_window_t window, const std::string& path) {
  auto geometry =
      reply_of(xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr));
  // The pixels are read below as four bytes each in RGB32 layout, which other depths would not
  // match.
  if (!geometry || geometry->depth != 24) {
    std::fprintf(stderr, "screenshot: the display must have depth 24\n");
    return false;
  }
  const auto cookie = xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0,
                                    geometry->width, geometry->height, ~0u);
  // The server refuses the request, giving a null reply, if the window has been unmapped since it
  // was found or reaches beyond the screen.
  auto image = reply_of(xcb_get_image_reply(connection, cookie, nullptr));
  if (!image) return false;
  // The view borrows the reply's buffer without copying it, so `image` must outlive it.
  const QImage view(xcb_get_image_data(image.get()), geometry->width, geometry->height,
                    geometry->width * 4, QImage::Format_RGB32);
  return view.copy().save(QString::fromStdString(path), "PNG");
}

}  // namespace

int main(int argc, char** argv) {
  const auto options = parse(argc, argv);
  if (!options) {
    std::fputs(usage.data(), stderr);
    return 2;
  }
  int screen_number = 0;
  xcb_connection_t* connection = xcb_connect(nullptr, &screen_number);
  // xcb_connect returns an object even when it fails, so the error is asked for separately and the
  // connection is still released.
  if (xcb_connection_has_error(connection)) {
    std::fprintf(stderr, "screenshot: cannot connect to the X display\n");
    xcb_disconnect(connection);
    return 1;
  }
  auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
  // The display name may select a screen other than the first; its windows hang under its own
  // root.
  for (int i = 0; i < screen_number; ++i) xcb_screen_next(&screens);
  const xcb_window_t root = screens.data->root;

  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(options->timeout_ms);
  std::optional<xcb_window_t> window;
  // The search runs before the clock is looked at, so even a very short timeout gets one attempt.
  // Windows are looked up afresh each round, because the wanted one may appear or receive its
  // title at any time.
  while (!(window = find_window(connection, root, *options)) &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // Give the window a moment to finish painting what it has just shown.
  if (window) std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // The && keeps an empty `window` from being dereferenced. Saving must finish before the
  // disconnect, as it still sends requests.
  const bool saved = window && save(connection, *window, options->output);
  xcb_disconnect(connection);
  if (!saved) {
    std::fprintf(stderr, "screenshot: no window titled '%s...' was saved\n",
                 options->prefix.c_str());
    return 1;
  }
  return 0;
}
