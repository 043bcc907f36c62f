/*
 * Makes and decodes FLAC files by running the external flac tool as a child process, exchanging
 * audio with it through raw PCM files. Encoding writes the PCM beside the target, runs the tool on
 * it and removes the raw file; decoding has the tool write a raw file, reads it back and removes
 * it. The tool is looked up in PATH for each run, and its exit status decides success.
 */
#include "platform/disc/testing/flac_files.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/disc/disc_source.h"
#include "platform/disc/writer/patterns.h"

extern char** environ;

namespace platform::disc {

namespace {

// Runs the flac tool with `arguments`, quietly; true when it succeeds.
bool run_flac(const std::vector<std::string>& arguments) {
  const std::string tool = flac_tool();
  if (tool.empty()) return false;
  std::vector<std::string> argv{tool, "--silent", "--force"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<char*> pointers;
  // The pointers lead into the strings of `argv`, which must stay unchanged until the spawn;
  // posix_spawn needs the closing null.
  for (std::string& argument : argv) pointers.push_back(argument.data());
  pointers.push_back(nullptr);
  pid_t child = 0;
  if (posix_spawn(&child, tool.c_str(), nullptr, nullptr, pointers.data(), environ) != 0) {
    return false;
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
  }
  // A child ended by a signal counts as failed, like one with a nonzero exit status.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Headerless PCM says nothing of its own format, so the tool must be told all of it.
std::vector<std::string> raw_input(const FlacEncoding& encoding) {
  return {"--force-raw-format",
          "--endian=little",
          "--sign=signed",
          "--channels=" + std::to_string(encoding.channels),
          "--bps=" + std::to_string(encoding.bits),
          "--sample-rate=" + std::to_string(encoding.sample_rate)};
}

}  // namespace

std::vector<std::byte> counter_pcm(int32_t first, int32_t count) {
  std::vector<std::byte> pcm(static_cast<std::size_t>(count) * bytes_per_sector);
  fill_sectors(Pattern::counter, {.address = first, .track_number = 1, .track_start = first}, count,
               pcm.data());
  return pcm;
}

bool write_file_bytes(const std::string& path, const std::vector<std::byte>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return out.good();
}

std::optional<std::vector<std::byte>> read_file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // Only a failed open gives nullopt; an empty file gives an empty vector.
  if (!in) return std::nullopt;
  std::vector<char> chars((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::byte> bytes(chars.size());
  std::copy(chars.begin(), chars.end(), reinterpret_cast<char*>(bytes.data()));
  return bytes;
}

std::string flac_tool() {
  const char* path = std::getenv("PATH");
  std::string folders = path != nullptr ? path : "/usr/bin:/bin";
  // For "/usr/bin:/bin", 13 characters long, the entries end at 8 and 13; the next start, 14, ends
  // the loop.
  for (std::size_t at = 0; at <= folders.size();) {
    const std::size_t end = std::min(folders.find(':', at), folders.size());
    const std::filesystem::path candidate =
        std::filesystem::path(folders.substr(at, end - at)) / "flac";
    // An empty PATH entry leaves the bare name `flac`, which has no parent folder, so it is
    // skipped rather than taken as the current folder.
    if (!candidate.parent_path().empty() && ::access(candidate.c_str(), X_OK) == 0) {
      return candidate.string();
    }
    at = end + 1;
  }
  return {};
}

std::string encode_flac(const std::vector<std::byte>& pcm, const std::string& flac,
                        const FlacEncoding& encoding) {
  if (flac_tool().empty()) return "the flac tool is not installed";
  const std::string raw = flac + ".raw";
  if (!write_file_bytes(raw, pcm)) return "cannot write " + raw;
  std::vector<std::string> arguments = raw_input(encoding);
  // The option takes a file name, so `cue_sheet` holds a path, not the sheet's text.
  if (!encoding.cue_sheet.empty()) arguments.push_back("--cuesheet=" + encoding.cue_sheet);
  arguments.insert(arguments.end(), {"-o", flac, raw});
  const bool made = run_flac(arguments);
  // Runs before the result is looked at, so a failed encode leaves no raw file either.
  std::filesystem::remove(raw);
  return made ? std::string() : "flac could not encode " + flac;
}

std::optional<std::vector<std::byte>> decode_flac(const std::string& flac) {
  const std::string raw = flac + ".decoded.raw";
  if (!run_flac({"--decode", "--force-raw-format", "--endian=little", "--sign=signed", "-o", raw,
                 flac})) {
    return std::nullopt;
  }
  std::optional<std::vector<std::byte>> pcm = read_file_bytes(raw);
  std::filesystem::remove(raw);
  return pcm;
}

}  // namespace platform::disc
