/*
 * Builds a table of disc images, broken ones and good ones close to them, each with the result
 * that opening it must give. A row's function writes its files into the folder it is given and
 * returns the path to open; the caller opens that and compares the outcome, a part of the error
 * message and the number of tracks. NRG images are put together as strings from chunks and a
 * footer, while cue sheets and TOC files are text over a small shared kind of data file. Rows
 * reuse names such as a.cue and a.bin, so each needs a folder of its own.
 */
#pragma once

// Small disc images that each show one way an image can be broken or hostile, written into a
// test's folder, with what opening them must give. Shared by the disc tests and the MCI tests that
// open the same files as the cdaudio device.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/disc/disc_image.h"
#include "platform/disc/disc_source.h"
#include "platform/disc/writer/patterns.h"
#include "testing/support/temp_folder.h"

namespace platform::disc::hostile {

// The length is passed explicitly, so NUL bytes inside an image are written like others. A file of
// that name is replaced.
inline void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// `count` sectors of the counter pattern, as they would sit on the disc from `address`.
inline std::string counter_sectors(int32_t address, int count) {
  // The string is made at its full size first, because fill_sectors writes straight into its
  // memory. The address serves as the track's start too, so the pattern begins at the same place
  // as the track.
  std::string bytes(static_cast<std::size_t>(count) * bytes_per_sector, '\0');
  fill_sectors(Pattern::counter, {.address = address, .track_number = 1, .track_start = address},
               count, reinterpret_cast<std::byte*>(bytes.data()));
  return bytes;
}

// Fills the bytes from the last to the first, taking the low eight bits each time: 300 in 4 bytes
// gives 00 00 01 2C. A value too large for the size loses its upper bytes.
inline std::string big_endian(uint64_t value, int size) {
  std::string bytes(static_cast<std::size_t>(size), '\0');
  for (int i = size - 1; i >= 0; --i, value >>= 8)
    bytes[static_cast<std::size_t>(i)] = static_cast<char>(value & 0xff);
  return bytes;
}

// The length counts the body only, not the 8 bytes of id and length before it. Rows that want a
// false length write those 8 bytes themselves and take the body of a good chunk with substr(8).
inline std::string chunk(const std::string& id, const std::string& body) {
  return id + big_endian(body.size(), 4) + body;
}

// The three positions are byte offsets into the image file, not sector numbers, and the end is
// exclusive. Where both indexes are equal the track has no pregap.
struct NrgTrack {
  uint64_t index0 = 0;
  uint64_t index1 = 0;
  uint64_t end = 0;
  uint16_t sector_size = bytes_per_sector;
  uint8_t mode = 7;  // audio
};

// A DAOX chunk (DAOI with `wide` false) for `tracks`, numbered from `first`.
inline std::string dao_chunk(const std::vector<NrgTrack>& tracks, int first = 1, bool wide = true) {
  // These are 4 + 13 + 3 = 20 bytes, and the first and last track numbers follow as one byte each.
  std::string body = big_endian(0, 4) + "0123456789012" + std::string(3, '\0');
  body += static_cast<char>(first);
  // The last number follows from the count: two tracks from 1 end at 2, and a single track
  // numbered 99 has 99 for both.
  body += static_cast<char>(first + static_cast<int>(tracks.size()) - 1);
  for (const NrgTrack& track : tracks) {
    // Each track has 12 + 2 + 1 + 3 = 18 bytes ahead of its offsets. The last string is given its
    // length because it begins with NULs and would otherwise come out empty.
    body += "ISRC00000000" + big_endian(track.sector_size, 2) + static_cast<char>(track.mode) +
            std::string("\0\0\1", 3);
    for (const uint64_t offset : {track.index0, track.index1, track.end}) {
      body += big_endian(offset, wide ? 8 : 4);
    }
  }
  // The id has to agree with the width of the offsets: 8 bytes each in DAOX, so 42 bytes a track,
  // and 4 each in DAOI, so 30.
  return chunk(wide ? "DAOX" : "DAOI", body);
}

inline std::string end_chunk() { return chunk("END!", ""); }

// Sectors, then the chunks, then the footer pointing at them (or at `offset`).
inline std::string nrg_file(const std::string& sectors, const std::string& chunks,
                            std::optional<uint64_t> offset = std::nullopt) {
  // The footer is 12 bytes long. Its offset is where the chunks begin, which is the size of the
  // sectors before them: 9 * 2352 = 21168 for the small image below.
  return sectors + chunks + "NER5" + big_endian(offset.value_or(sectors.size()), 8);
}

// Two audio tracks of 4 and 3 sectors, the second with 2 sectors of pregap: tracks at 150 and
// 156, leadout 159.
constexpr int nrg_sectors = 9;
inline std::string nrg_sectors_data() { return counter_sectors(150, nrg_sectors); }
// In bytes, the first track ends at 9408, and the second has its pregap from there, its audio from
// 14112 and its end at 21168. That is exactly where the sectors stop and the chunks begin.
inline std::string good_dao() {
  constexpr uint64_t s = bytes_per_sector;
  return dao_chunk({{0, 0, 4 * s}, {4 * s, 6 * s, 9 * s}});
}

enum class Outcome { opens, invalid, not_found };

// A row says how to make the image and what opening it gives. The text in mentions is only a part
// of the message.
struct Case {
  std::string name;
  // Writes the image (and what it needs) into the folder; returns the path to open.
  std::function<std::string(const support::TempFolder&)> make;
  Outcome outcome;
  std::string mentions;  // in the error message; for an image that opens, nothing
  int tracks = 0;        // for an image that opens
};

// Returns the path it wrote, so a row can finish with the image that is to be opened.
inline std::string in(const support::TempFolder& folder, const std::string& name,
                      const std::string& bytes) {
  const std::string path = folder.file(name);
  write_file(path, bytes);
  return path;
}

// Opening a FIFO for reading normally blocks until somebody writes to it. Code that opens such a
// file without looking at its type first would therefore hang the test instead of failing it.
inline void make_fifo(const support::TempFolder& folder, const std::string& name) {
  (void)mkfifo(folder.file(name).c_str(), 0600);
}

// A data file of `sectors` counter-pattern sectors, as "data.bin".
inline void data_bin(const support::TempFolder& folder, int sectors = 150) {
  // The default of 150 sectors is two seconds, and the TOC rows below rely on that length.
  write_file(folder.file("data.bin"), counter_sectors(150, sectors));
}

// Gives only the TRACK and INDEX lines, so each row puts its own FILE line, or none, in front. The
// numbers are written in the order given, without checks, which is how rows get gaps and wrong
// orders.
inline std::string cue_tracks(const std::vector<int>& numbers, int step_sectors = 10) {
  std::string text;
  int32_t at = 0;
  for (const int number : numbers) {
    char line[80];
    // The position is split into minutes, seconds and frames: 4650 sectors are 4650 / 4500 = 1
    // minute, 62 % 60 = 2 seconds and 0 frames, so 01:02:00.
    std::snprintf(line, sizeof line, "  TRACK %02d AUDIO\n    INDEX 01 %02d:%02d:%02d\n", number,
                  at / 4500, at / 75 % 60, at % 75);
    text += line;
    at += step_sectors;
  }
  return text;
}

// All tracks use the same first sector of data.bin, one frame long, so the number of tracks can
// grow without a larger data file.
inline std::string toc_tracks(int count) {
  std::string text = "CD_DA\n";
  for (int i = 0; i < count; ++i) text += "TRACK AUDIO\nFILE \"data.bin\" 0 00:00:01\n";
  return text;
}

// A TOC file of two tracks inside a sub-folder of the given name.
inline std::string toc_in_folder(const support::TempFolder& folder, const std::string& name) {
  // The odd name is part of the path only. The TOC text refers to data.bin alone, so quotes, tabs
  // and newlines in the name test how the folder's path is handled and not how the text is parsed.
  const std::string sub = folder.file(name);
  mkdir(sub.c_str(), 0700);
  write_file(sub + "/data.bin", counter_sectors(150, 150));
  // The two tracks take one second each, the second starting at 00:01:00, and so use the 150
  // sectors exactly.
  write_file(sub + "/disc.toc",
             "CD_DA\nTRACK AUDIO\nFILE \"data.bin\" 0 00:01:00\n"
             "TRACK AUDIO\nFILE \"data.bin\" 00:01:00 00:01:00\n");
  return sub + "/disc.toc";
}

// A sheet over a sparse data file of `sectors` sectors.
inline std::string long_cue(const support::TempFolder& folder, int64_t sectors) {
  // Extending an empty file with truncate gives it the size without writing the data: 450000
  // sectors would be more than a billion bytes. The limit includes the 150 sectors before the
  // first track, so 450000 - 150 sectors is the longest that fits, its last one at 99:59:74.
  const std::string bin = folder.file("long.bin");
  write_file(bin, "");
  (void)truncate(bin.c_str(), static_cast<off_t>(sectors * bytes_per_sector));
  return in(folder, "long.cue", "FILE \"long.bin\" BINARY\n" + cue_tracks({1}));
}

// The table is built on the first call and kept, so the reference stays valid for parameterised
// tests. Building it writes no files; that happens when a row's function is called.
inline const std::vector<Case>& cases() {
  constexpr uint64_t s = bytes_per_sector;
  static const std::vector<Case> all = {
      // NRG.
      {"NrgGood",
       [](auto& f) {
         return in(f, "a.nrg", nrg_file(nrg_sectors_data(), good_dao() + end_chunk()));
       },
       Outcome::opens, "", 2},
      {"NrgChunkPastTheFile",
       [](auto& f) {
         // The chunk claims 100000 bytes where only the body of the good one and the footer are
         // left in the file.
         return in(
             f, "a.nrg",
             nrg_file(nrg_sectors_data(), "DAOX" + big_endian(100000, 4) + good_dao().substr(8)));
       },
       Outcome::invalid, "runs past the end of the file"},
      {"NrgCdTextOfGarbage",
       [](auto& f) {
         // The bytes follow a fixed formula, so they are the same in each run. CD-Text is an
         // extra: when it makes no sense the disc still opens with both tracks.
         std::string garbage;
         for (int i = 0; i < 700; ++i) garbage += static_cast<char>(i * 37 + 11);
         return in(f, "a.nrg",
                   nrg_file(nrg_sectors_data(), chunk("CDTX", garbage) + good_dao() + end_chunk()));
       },
       Outcome::opens, "", 2},
      {"NrgTrackAtOnceOf120Tracks",
       [](auto& f) {
         // Each entry is 4 + 4 + 4 + 8 = 20 bytes, one sector long and starting at offset 0, so
         // the number of entries is what is wrong with them.
         std::string entries;
         for (int i = 0; i < 120; ++i)
           entries += big_endian(0, 4) + big_endian(s, 4) + big_endian(7, 4) + std::string(8, '\0');
         return in(f, "a.nrg", nrg_file(nrg_sectors_data(), chunk("ETNF", entries) + end_chunk()));
       },
       Outcome::invalid, "more than 99 tracks"},
      {"NrgCueChunkOf120Tracks",
       [](auto& f) {
         // Each entry is 8 bytes. The 120 tracks listed here do not count: the disc opens with the
         // two of the DAO chunk, so that is where the tracks come from.
         std::string entries;
         for (int i = 1; i <= 120; ++i)
           entries += std::string("\1", 1) + static_cast<char>(i) + std::string("\1\0", 2) +
                      big_endian(static_cast<uint64_t>(i) * 75, 4);
         return in(f, "a.nrg",
                   nrg_file(nrg_sectors_data(), chunk("CUEX", entries) + good_dao() + end_chunk()));
       },
       Outcome::opens, "", 2},
      {"NrgDaoOf120Tracks",
       [](auto& f) {
         // The tracks all claim the same first sector, which does exist, so only their number can
         // be the reason for the refusal.
         std::vector<NrgTrack> tracks(120, NrgTrack{0, 0, s});
         return in(f, "a.nrg", nrg_file(nrg_sectors_data(), dao_chunk(tracks) + end_chunk()));
       },
       Outcome::invalid, "a disc holds 1 to 99"},
      {"NrgHugeDaoLength",
       [](auto& f) {
         // A length this close to 2^32 would wrap in 32-bit arithmetic. The body begins at 21168 +
         // 8 = 21176, and adding 0xffffff00 would give 20920, which looks like a place inside the
         // file.
         return in(f, "a.nrg",
                   nrg_file(nrg_sectors_data(),
                            "DAOX" + big_endian(0xffffff00u, 4) + good_dao().substr(8)));
       },
       Outcome::invalid, "runs past the end of the file"},
      {"NrgChunkLengthFFFFFFF8",
       [](auto& f) {
         // Here the length plus the 8 bytes of the chunk's header is exactly 2^32, which is 0 in
         // 32 bits. A walk that stepped by that sum would stay on the same chunk for ever.
         return in(f, "a.nrg",
                   nrg_file(nrg_sectors_data(),
                            "CUEX" + big_endian(0xfffffff8u, 4) + good_dao() + end_chunk()));
       },
       Outcome::invalid, "runs past the end of the file"},
      {"NrgOfFourBytes", [](auto& f) { return in(f, "a.nrg", "NER5"); }, Outcome::invalid,
       "no NRG footer"},
      {"NrgFooterPastTheFile",
       [](auto& f) {
         // The footer itself is well formed, but its offset of 2^40 is far beyond the few sectors
         // in the file.
         return in(f, "a.nrg", nrg_file(nrg_sectors_data(), good_dao(), uint64_t{1} << 40));
       },
       Outcome::invalid, "footer points past"},
      {"NrgTrackPastItsFile",
       [](auto& f) {
         // The first track is good; the second ends at sector 600000 of a file that has nine.
         return in(f, "a.nrg",
                   nrg_file(nrg_sectors_data(),
                            dao_chunk({{0, 0, 4 * s}, {4 * s, 4 * s, 600000 * s}}) + end_chunk()));
       },
       Outcome::invalid, "lies past the end of the file's sectors"},
      {"NrgFirstTrack99",
       [](auto& f) {
         // One track numbered 99 is refused in an NRG image, while the cue sheet with a lone track
         // 99 further down opens.
         return in(f, "a.nrg",
                   nrg_file(nrg_sectors_data(), dao_chunk({{0, 0, 4 * s}}, 99) + end_chunk()));
       },
       Outcome::invalid, "numbered 99"},
      {"NrgBrokenRenamedImg",
       [](auto& f) {
         // The name says nothing about NRG, yet the complaint is about a chunk: the file has been
         // recognised by its footer.
         return in(f, "a.img",
                   nrg_file(nrg_sectors_data(), "CUEX" + big_endian(0xfffffff8u, 4) + end_chunk()));
       },
       Outcome::invalid, "runs past the end of the file"},
      {"NrgBrokenWithoutExtension",
       [](auto& f) {
         // 120 entries of 20 zero bytes. The complaint expected is about their number, though the
         // entries are void as well.
         return in(f, "image",
                   nrg_file(nrg_sectors_data(),
                            chunk("ETNF", std::string(20 * 120, '\0')) + end_chunk()));
       },
       Outcome::invalid, "more than 99 tracks"},
      {"NrgGoodRenamedImg",
       [](auto& f) {
         return in(f, "a.img", nrg_file(nrg_sectors_data(), good_dao() + end_chunk()));
       },
       Outcome::opens, "", 2},
      {"NerFiveAloneWithoutExtension", [](auto& f) { return in(f, "image", "NER5"); },
       Outcome::invalid, "no CUE, TOC, NRG or FLAC image"},
      // TOC files.
      {"TocOf101Tracks",
       [](auto& f) {
         data_bin(f);
         return in(f, "a.toc", toc_tracks(101));
       },
       Outcome::invalid, "at most 99 tracks"},
      {"TocOf99Tracks",
       [](auto& f) {
         // The highest number of tracks a disc can have, as the counterpart of the row above.
         data_bin(f);
         return in(f, "a.toc", toc_tracks(99));
       },
       Outcome::opens, "", 99},
      {"TocInAFolderWithAQuote", [](auto& f) { return toc_in_folder(f, "say \"cheese\""); },
       Outcome::opens, "", 2},
      {"TocInAFolderWithATab", [](auto& f) { return toc_in_folder(f, "a\tb"); }, Outcome::opens, "",
       2},
      {"TocInAFolderWithANewline", [](auto& f) { return toc_in_folder(f, "a\nFILE \"x\""); },
       Outcome::opens, "", 2},
      {"TocNamingAMissingFile",
       [](auto& f) { return in(f, "a.toc", "CD_DA\nTRACK AUDIO\nFILE \"gone.bin\" 0\n"); },
       Outcome::invalid, "gone.bin: No such file"},
      {"TocTrackPastItsFile",
       [](auto& f) {
         // Three seconds are 225 sectors, and data.bin has 150.
         data_bin(f);
         return in(f, "a.toc", "CD_DA\nTRACK AUDIO\nFILE \"data.bin\" 0 00:03:00\n");
       },
       Outcome::invalid, "runs past the end"},
      // Cue sheets.
      {"CueOnlyTrack98",
       [](auto& f) {
         // A disc need not begin with track 1. The result counts tracks, so it is 1 and not 98.
         data_bin(f);
         return in(f, "a.cue", "FILE \"data.bin\" BINARY\n" + cue_tracks({98}));
       },
       Outcome::opens, "", 1},
      {"CueOnlyTrack99",
       [](auto& f) {
         data_bin(f);
         return in(f, "a.cue", "FILE \"data.bin\" BINARY\n" + cue_tracks({99}));
       },
       Outcome::opens, "", 1},
      {"CueTracks312",
       [](auto& f) {
         data_bin(f);
         return in(f, "a.cue", "FILE \"data.bin\" BINARY\n" + cue_tracks({3, 1, 2}));
       },
       Outcome::invalid, "track 1 follows track 3"},
      {"CueTracks132",
       [](auto& f) {
         // The gap from 1 to 3 is reported first, before the step back to 2 is reached.
         data_bin(f);
         return in(f, "a.cue", "FILE \"data.bin\" BINARY\n" + cue_tracks({1, 3, 2}));
       },
       Outcome::invalid, "track 3 follows track 1"},
      {"CueOf100Tracks",
       [](auto& f) {
         // The tracks are 2 sectors apart, so the last begins at 198 and fits into 300 sectors. As
         // numbers stop at 99, the last two tracks share it, and the message must still be about
         // the count.
         data_bin(f, 300);
         std::vector<int> numbers;
         for (int i = 1; i <= 100; ++i) numbers.push_back(std::min(i, 99));
         return in(f, "a.cue", "FILE \"data.bin\" BINARY\n" + cue_tracks(numbers, 2));
       },
       Outcome::invalid, "at most 99 tracks"},
      {"CueWithoutFileBesideAFifoOfItsName",
       [](auto& f) {
         // The sheet names no file at all. The FIFO would block anyone who guessed at a data file
         // from the sheet's own name, so the refusal has to come from the text.
         make_fifo(f, "a.bin");
         return in(f, "a.cue", cue_tracks({1}));
       },
       Outcome::invalid, "TRACK before any FILE"},
      {"CueWithAnUnclosedQuoteBesideAFifo",
       [](auto& f) {
         make_fifo(f, "a.bin");
         return in(f, "a.cue", "FILE \"a.bin BINARY\n" + cue_tracks({1}));
       },
       Outcome::invalid, "quote is never closed"},
      {"LoneBinWhoseCueIsAFifo",
       [](auto& f) {
         // Opening a .bin leads to the sheet of the same name, and here that is the FIFO. Its type
         // has to be checked before it is read.
         make_fifo(f, "a.cue");
         return in(f, "a.bin", counter_sectors(150, 10));
       },
       Outcome::invalid, "not a regular file"},
      {"LoneBinWithItsCue",
       [](auto& f) {
         // The .bin that is opened is empty and only leads to a.cue. That sheet names data.bin,
         // and the audio comes from there.
         data_bin(f);
         in(f, "a.cue", "FILE \"data.bin\" BINARY\n" + cue_tracks({1, 2}));
         return in(f, "a.bin", "");
       },
       Outcome::opens, "", 2},
      {"LoneBinWithoutACue", [](auto& f) { return in(f, "a.bin", counter_sectors(150, 10)); },
       Outcome::invalid, "no cue sheet of its name"},
      {"TocIndexPastItsTrack",
       [](auto& f) {
         // The track is one second long, 75 sectors, and the index is at 75 + 10 = 85.
         data_bin(f);
         return in(f, "a.toc",
                   "CD_DA\nTRACK AUDIO\nFILE \"data.bin\" 0 00:01:00\nINDEX 00:01:10\n");
       },
       Outcome::invalid, "INDEX lies past the track's end"},
      {"CueNamingAFifo",
       [](auto& f) {
         make_fifo(f, "pipe.bin");
         return in(f, "a.cue", "FILE \"pipe.bin\" BINARY\n" + cue_tracks({1}));
       },
       Outcome::invalid, "pipe.bin is not a regular file"},
      {"CueNamingAFolder",
       [](auto& f) {
         mkdir(f.file("folder.bin").c_str(), 0700);
         return in(f, "a.cue", "FILE \"folder.bin\" BINARY\n" + cue_tracks({1}));
       },
       Outcome::invalid, "is a folder"},
      {"CueNamingAMissingFile",
       [](auto& f) { return in(f, "a.cue", "FILE \"gone.bin\" BINARY\n" + cue_tracks({1})); },
       Outcome::invalid, "gone.bin: No such file"},
      {"CueWithAByteOrderMark",
       [](auto& f) {
         data_bin(f);
         // The mark is a literal of its own because a hex escape takes in all hex digits that
         // follow: joined on, the F of FILE would become part of the last one.
         return in(f, "a.cue",
                   "\xEF\xBB\xBF"
                   "FILE \"data.bin\" BINARY\n" +
                       cue_tracks({1, 2}));
       },
       Outcome::opens, "", 2},
      {"CueOfMp3",
       [](auto& f) {
         // data.bin exists and is long enough, so it is the type alone that is refused.
         data_bin(f);
         return in(f, "a.cue", "FILE \"data.bin\" MP3\n" + cue_tracks({1}));
       },
       Outcome::invalid, "MP3 is not supported"},
      {"CueOfAiff",
       [](auto& f) {
         data_bin(f);
         return in(f, "a.cue", "FILE \"data.bin\" AIFF\n" + cue_tracks({1}));
       },
       Outcome::invalid, "AIFF is not supported"},
      {"CueOfMotorola",
       [](auto& f) {
         // Unlike the two types above, this one is raw audio, with the bytes of each sample the
         // other way round, so it needs no header or decoder.
         data_bin(f);
         return in(f, "a.cue", "FILE \"data.bin\" MOTOROLA\n" + cue_tracks({1}));
       },
       Outcome::opens, "", 1},
      {"CueWaveThatIsRaw",
       [](auto& f) {
         // The same bytes open as BINARY in other rows; as WAVE they need a header.
         data_bin(f);
         return in(f, "a.cue", "FILE \"data.bin\" WAVE\n" + cue_tracks({1}));
       },
       Outcome::invalid, "no RIFF WAVE header"},
      {"CueIndexPastItsFile",
       [](auto& f) {
         // The second track begins at sector 10, and the file has only 5.
         data_bin(f, 5);
         return in(f, "a.cue", "FILE \"data.bin\" BINARY\n" + cue_tracks({1, 2}));
       },
       Outcome::invalid, "past the end of"},
      {"CueLongerThan99Minutes59Seconds74Frames",
       [](auto& f) { return long_cue(f, 100 * 60 * 75); }, Outcome::invalid,
       "longer than 99:59:74"},
      {"CueOfTheLongestDisc", [](auto& f) { return long_cue(f, 100 * 60 * 75 - 150); },
       Outcome::opens, "", 1},
      {"CueWithANul",
       [](auto& f) {
         // The length is given because a plain literal would end at the NUL. 25 is the whole
         // array: 23 characters of text, the NUL written out and the literal's own terminator, so
         // two NULs come ahead of the TRACK line.
         data_bin(f);
         return in(f, "a.cue", std::string("FILE \"data.bin\" BINARY\n\0", 25) + cue_tracks({1}));
       },
       Outcome::invalid, "NUL"},
  };
  return all;
}

}  // namespace platform::disc::hostile
