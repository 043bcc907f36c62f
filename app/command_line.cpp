#include "app/command_line.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string_view>

namespace app {
namespace {

constexpr std::string_view program_name = "cdplayer";

constexpr std::string_view usage_text =
    "Usage: cdplayer [OPTION...] [IMAGE | DRIVE]\n"
    "Play audio CDs from a drive or a disc image in one window.\n"
    "\n"
    "  IMAGE  a disc image: a cue sheet (.cue, or the .bin beside it), a TOC file\n"
    "         (.toc) or an NRG image (.nrg); a file: URI names one too\n"
    "  DRIVE  a CD drive's device node, such as /dev/sr0, or an audio CD as the\n"
    "         desktop mounts it (cdda://sr0/, or its folder ending in cdda:host=sr0)\n"
    "\n"
    "Without either, the player plays the drive MCI_CDAUDIO_DEVICE names, else the\n"
    "first CD drive holding an audio disc, else the first drive. A relative name is\n"
    "taken from the current folder.\n"
    "\n"
    "      --offline  send nothing over the network: titles come only from the\n"
    "                 disc's CD-Text and the local store and cache\n"
    "  -h, --help     print this help and exit\n"
    "      --version  print the version and exit\n"
    "\n"
    "Qt's own options are handed on to Qt: -platform NAME, -display DISPLAY,\n"
    "-style STYLE, -stylesheet FILE, -reverse and the others its manual lists.\n"
    "\n"
    "Exit status: 0 when the window was closed, 2 for a bad command line.\n";

struct QtOption {
  std::string_view name;  // without its dash
  bool takes_value;
};

// The options QGuiApplication (with X11's -display and -geometry) and QApplication document, which
// they read and take out of the command line.
constexpr std::array<QtOption, 14> qt_options = {{
    {"platform", true},
    {"platformpluginpath", true},
    {"platformtheme", true},
    {"plugin", true},
    {"qwindowgeometry", true},
    {"qwindowicon", true},
    {"qwindowtitle", true},
    {"session", true},
    {"display", true},
    {"geometry", true},
    {"style", true},
    {"stylesheet", true},
    {"reverse", false},
    {"widgetcount", false},
}};

const QtOption* find_qt_option(std::string_view name) {
  for (const QtOption& option : qt_options) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

CommandLine finished(int status, std::string message) {
  CommandLine result;
  result.exit_status = status;
  result.message = std::move(message);
  return result;
}

CommandLine usage_error(const std::string& why) {
  return finished(usage_error_status, std::string(program_name) + ": " + why + "\nTry '" +
                                          std::string(program_name) +
                                          " --help' for more information.\n");
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The scheme of an argument written as a URI ("scheme:" and then "//", or "file:/"), else empty.
// A file name holding a colon, as "disc:1.cue", is no URI.
std::string_view uri_scheme(std::string_view argument) {
  const size_t colon = argument.find(':');
  if (colon == std::string_view::npos || colon < 2) return {};
  const std::string_view scheme = argument.substr(0, colon);
  const auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (!alpha(scheme[0])) return {};
  for (const char c : scheme) {
    if (!alpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return {};
  }
  const std::string_view rest = argument.substr(colon + 1);
  if (rest.starts_with("//") || (iequals(scheme, "file") && rest.starts_with("/"))) return scheme;
  return {};
}

// The local path a file: URI names (RFC 8089), percent-decoded to the file name's own bytes;
// empty with `why` set when it names none.
std::string path_of_file_uri(std::string_view uri, std::string& why) {
  std::string_view rest = uri.substr(uri.find(':') + 1);
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    const size_t slash = rest.find('/');
    const std::string_view host = rest.substr(0, slash);
    if (!host.empty() && !iequals(host, "localhost")) {
      why = "it names a file on another host (" + std::string(host) + ")";
      return {};
    }
    if (slash == std::string_view::npos) {
      why = "it names no file";
      return {};
    }
    rest.remove_prefix(slash);
  }
  if (rest.find_first_of("?#") != std::string_view::npos) {
    why = "a file: URI with a query or a fragment names no file";
    return {};
  }
  std::string path;
  for (size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] != '%') {
      path += rest[i];
      continue;
    }
    const int high = i + 2 < rest.size() ? hex_value(rest[i + 1]) : -1;
    const int low = high >= 0 ? hex_value(rest[i + 2]) : -1;
    if (low < 0) {
      why = "a '%' in it is not followed by two hexadecimal digits";
      return {};
    }
    if (high == 0 && low == 0) {
      why = "it holds a NUL byte (%00)";
      return {};
    }
    path += char(high * 16 + low);
    i += 2;
  }
  return path;
}

// `path` made absolute from the current folder, without the "." steps of a name like "./a.cue".
// ".." is kept: after a symbolic link to a folder it leads elsewhere than lexically.
std::string absolute_path(const std::string& path, std::string& why) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  if (error) {
    why = error.message();
    return {};
  }
  std::filesystem::path cleaned;
  for (const std::filesystem::path& step : absolute) {
    if (step != ".") cleaned /= step;
  }
  return cleaned.string();
}

// The drive of an audio CD as the desktop's virtual file system names it when it offers the
// player for an inserted disc: "cdda://sr0/", or the folder it shows the disc in, ending in
// "cdda:host=sr0". Empty for any other argument.
std::string drive_of_audio_cd_mount(std::string_view argument) {
  while (argument.size() > 1 && argument.ends_with('/')) argument.remove_suffix(1);
  std::string_view name;
  if (argument.size() > 7 && iequals(argument.substr(0, 7), "cdda://")) {
    name = argument.substr(7);
  } else {
    constexpr std::string_view folder_prefix = "cdda:host=";
    const std::string_view last = argument.substr(argument.find_last_of('/') + 1);
    if (!last.starts_with(folder_prefix)) return {};
    name = last.substr(folder_prefix.size());
  }
  const bool plain = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0;
  });
  return plain ? "/dev/" + std::string(name) : std::string();
}

// The drive or image `argument` names, checked to be there and no folder; what it holds is for
// the device to judge when the window opens it.
CommandLine drive_argument(const std::string& argument) {
  const auto refused = [&](const std::string& why) {
    return usage_error("cannot play '" + argument + "': " + why);
  };
  if (argument.empty()) return usage_error("an empty argument names no drive or image");
  const std::string mounted_drive = drive_of_audio_cd_mount(argument);
  std::string path = mounted_drive.empty() ? argument : mounted_drive;
  if (const std::string_view scheme = uri_scheme(argument);
      mounted_drive.empty() && !scheme.empty()) {
    if (!iequals(scheme, "file")) {
      return refused("only local files are played, and " + std::string(scheme) +
                     ": addresses name none");
    }
    std::string why;
    path = path_of_file_uri(argument, why);
    if (path.empty()) return refused(why);
  }
  std::string why;
  path = absolute_path(path, why);
  if (path.empty()) return refused(why);
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    const std::string error = std::strerror(errno);
    return refused(mounted_drive.empty() ? error : "its drive " + mounted_drive + ": " + error);
  }
  if (S_ISDIR(status.st_mode)) return refused("it is a folder, not a drive or a disc image");
  CommandLine result;
  result.drive = path;
  return result;
}

}  // namespace

CommandLine parse_command_line(const std::vector<std::string>& arguments) {
  std::vector<std::string> qt_arguments{arguments.empty() ? std::string(program_name)
                                                          : arguments.front()};
  std::vector<std::string> operands;
  bool options_ended = false;
  bool offline = false;
  for (size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (options_ended || argument.size() < 2 || argument[0] != '-') {
      operands.push_back(argument);
      continue;
    }
    if (argument == "--") {
      options_ended = true;
      continue;
    }
    if (argument == "-h" || argument == "--help") return finished(0, std::string(usage_text));
    if (argument == "--offline") {
      offline = true;
      continue;
    }
    if (argument == "--version") {
      return finished(0, std::string(program_name) + " " + CDPLAYER_VERSION + "\n");
    }
    // Qt takes its options with one dash or two, and -style and -stylesheet also as -style=NAME;
    // they are handed on as "-NAME" and the value in the next argument, which Qt takes for all.
    std::string_view name(argument);
    name.remove_prefix(name.starts_with("--") ? 2 : 1);
    std::optional<std::string> value;
    if (const size_t equals = name.find('='); equals != std::string_view::npos) {
      value = std::string(name.substr(equals + 1));
      name = name.substr(0, equals);
    }
    const QtOption* option = find_qt_option(name);
    if (option == nullptr) return usage_error("unknown option '" + argument + "'");
    if (!option->takes_value && value) {
      return usage_error("option '-" + std::string(name) + "' takes no value");
    }
    if (option->takes_value && !value) {
      if (i + 1 >= arguments.size()) {
        return usage_error("option '-" + std::string(name) + "' needs a value");
      }
      value = arguments[++i];
    }
    qt_arguments.push_back("-" + std::string(name));
    if (value) qt_arguments.push_back(*value);
  }
  if (operands.size() > 1) {
    return usage_error("one drive or image at most, and " + std::to_string(operands.size()) +
                       " were given");
  }
  CommandLine result = operands.empty() ? CommandLine{} : drive_argument(operands.front());
  result.qt_arguments = std::move(qt_arguments);
  if (!result.exit_status) result.offline = offline;
  return result;
}

}  // namespace app
