// `cmake --install` into a temporary prefix, checked file by file.

#include <elf.h>
#include <gtest/gtest.h>

#include <QString>
#include <QXmlStreamReader>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "packaging/tests/package_files.h"
#include "testing/support/case_name.h"
#include "testing/support/temp_folder.h"

namespace packaging::testing {
namespace {

namespace fs = std::filesystem;

class Installed : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(folder_.path().empty());
    // Under a /usr prefix, so the tree validator finds the files where a system keeps them.
    root_ = folder_.path();
    prefix_ = root_ / "usr";
    const CommandResult install =
        run_command({CDPLAYER_CMAKE, "--install", CDPLAYER_BUILD_DIR, "--prefix", prefix_});
    ASSERT_EQ(install.exit_code, 0) << install.output;
  }

  support::TempFolder folder_{"cdplayer-packaging"};
  fs::path root_;
  fs::path prefix_;
};

TEST_F(Installed, ExactlyTheProgramItsEntryIconsAndMetadata) {
  EXPECT_EQ(files_under(prefix_), installed_files());
  EXPECT_EQ(files_under(root_).size(), installed_files().size()) << "files outside the prefix";
}

// The program: an executable ELF file for this machine, with an interpreter (not a library).
TEST_F(Installed, ProgramIsAnExecutableForThisMachine) {
  const fs::path program = prefix_ / "bin/cdplayer";
  EXPECT_NE(fs::status(program).permissions() & fs::perms::owner_exec, fs::perms::none);

  const std::string image = read_file(program);
  const std::string own_image = read_file("/proc/self/exe");
  ASSERT_GE(image.size(), sizeof(Elf64_Ehdr));
  ASSERT_GE(own_image.size(), sizeof(Elf64_Ehdr));
  Elf64_Ehdr header;
  Elf64_Ehdr own_header;
  std::memcpy(&header, image.data(), sizeof header);
  std::memcpy(&own_header, own_image.data(), sizeof own_header);
  ASSERT_EQ(std::memcmp(header.e_ident, ELFMAG, SELFMAG), 0);
  ASSERT_EQ(header.e_ident[EI_CLASS], ELFCLASS64);
  EXPECT_EQ(header.e_ident[EI_DATA], own_header.e_ident[EI_DATA]);
  EXPECT_EQ(header.e_machine, own_header.e_machine);
  EXPECT_TRUE(header.e_type == ET_EXEC || header.e_type == ET_DYN) << header.e_type;

  bool has_interpreter = false;
  for (int i = 0; i < header.e_phnum; ++i) {
    const size_t offset = header.e_phoff + size_t(i) * header.e_phentsize;
    ASSERT_LE(offset + sizeof(Elf64_Phdr), image.size());
    Elf64_Phdr segment;
    std::memcpy(&segment, image.data() + offset, sizeof segment);
    has_interpreter = has_interpreter || segment.p_type == PT_INTERP;
  }
  EXPECT_TRUE(has_interpreter);
}

class InstalledIcon : public Installed, public ::testing::WithParamInterface<int> {};

uint32_t big_endian_at(const std::string& bytes, size_t offset) {
  uint32_t value = 0;
  for (size_t i = 0; i < 4; ++i) value = (value << 8) | uint8_t(bytes[offset + i]);
  return value;
}

// The PNG header: signature, then the IHDR chunk with width, height, bit depth and colour type.
TEST_P(InstalledIcon, IsAnRgbaPngOfItsSize) {
  const uint32_t size_px = GetParam();
  const std::string png = read_file(prefix_ / icon_file(size_px));
  ASSERT_GE(png.size(), 33u);
  EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  EXPECT_EQ(png.substr(12, 4), "IHDR");
  EXPECT_EQ(big_endian_at(png, 16), size_px);
  EXPECT_EQ(big_endian_at(png, 20), size_px);
  EXPECT_EQ(int(png[24]), 8) << "bit depth";
  EXPECT_EQ(int(png[25]), 6) << "colour type: RGB with alpha, for the transparent corners";
}

INSTANTIATE_TEST_SUITE_P(Sizes, InstalledIcon, ::testing::Values(16, 32, 48),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return "Px" + std::to_string(info.param);
                         });

TEST_F(Installed, ScalableIconIsAnSvgDocument) {
  const std::string svg = read_file(prefix_ / scalable_icon_file());
  QXmlStreamReader reader(QString::fromStdString(svg));
  ASSERT_TRUE(reader.readNextStartElement()) << reader.errorString().toStdString();
  EXPECT_EQ(reader.name(), QString("svg"));
  EXPECT_EQ(reader.namespaceUri(), QString("http://www.w3.org/2000/svg"));
  EXPECT_EQ(reader.attributes().value("viewBox"), QString("0 0 48 48"));
  int paths = 0;
  while (!reader.atEnd()) {
    if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == QString("path")) {
      ++paths;
    }
  }
  EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
  EXPECT_GT(paths, 10) << "the disc's bands and rings and the note";
}

enum class Checked { desktop_entry, metainfo, tree };

struct Validator {
  std::string name;
  std::vector<std::string> argv;  // the checked file or tree is added last
  Checked checked;
};

void PrintTo(const Validator& validator, std::ostream* out) { *out << validator.name; }

class InstalledValidated : public Installed, public ::testing::WithParamInterface<Validator> {};

TEST_P(InstalledValidated, PassesWithoutRemarks) {
  std::vector<std::string> argv = GetParam().argv;
  switch (GetParam().checked) {
    case Checked::desktop_entry:
      argv.push_back(prefix_ / desktop_file());
      break;
    case Checked::metainfo:
      argv.push_back(prefix_ / metainfo_file());
      break;
    case Checked::tree:
      argv.push_back(root_);
      break;
  }
  const CommandResult result = run_command(argv);
  EXPECT_EQ(result.exit_code, 0) << result.output;
  // desktop-file-validate exits 0 on hints and warnings; it prints nothing only when there are
  // none.
  if (GetParam().checked == Checked::desktop_entry) {
    EXPECT_EQ(result.output, "");
  }
}

// --strict makes AppStream fail on every remark above its pedantic hints (the one hint left says
// that the given ID has capitals).
INSTANTIATE_TEST_SUITE_P(
    Tools, InstalledValidated,
    ::testing::ValuesIn(std::vector<Validator>{
        {"DesktopEntry", {"desktop-file-validate"}, Checked::desktop_entry},
        {"Metainfo", {"appstreamcli", "validate", "--no-net", "--strict"}, Checked::metainfo},
        {"Tree", {"appstreamcli", "validate-tree", "--no-net", "--strict"}, Checked::tree},
    }),
    support::case_name);

// The [Desktop Entry] group's keys.
std::map<std::string, std::string> desktop_entry(const std::string& text) {
  std::map<std::string, std::string> keys;
  std::istringstream lines(text);
  std::string line;
  bool in_group = false;
  while (std::getline(lines, line)) {
    if (line.starts_with("[")) in_group = line == "[Desktop Entry]";
    const size_t equals = line.find('=');
    if (in_group && equals != std::string::npos) {
      keys[line.substr(0, equals)] = line.substr(equals + 1);
    }
  }
  return keys;
}

// The desktop entry and the metadata name what the install put in place, by the same ID.
TEST_F(Installed, EntryAndMetadataPointAtTheInstalledFiles) {
  auto entry = desktop_entry(read_file(prefix_ / desktop_file()));
  EXPECT_EQ(entry["Name"], "CD Player");
  // A file the desktop opens in the player is passed as a local path (%f), one a run.
  EXPECT_EQ(entry["Exec"], "cdplayer %f");
  EXPECT_TRUE(fs::exists(prefix_ / "bin" / entry["Exec"].substr(0, entry["Exec"].find(' '))));
  EXPECT_EQ(entry["Icon"], CDPLAYER_APP_ID);
  EXPECT_EQ(entry["Terminal"], "false");
  EXPECT_EQ(entry["MimeType"], "x-content/audio-cdda;application/x-cue;application/x-cdrdao-toc;");
  EXPECT_EQ(entry["Categories"], "AudioVideo;Audio;Player;");
  EXPECT_FALSE(entry["Comment"].empty());
  EXPECT_FALSE(entry["Keywords"].empty());

  std::map<QString, QStringList> metainfo;  // element name -> texts, in document order
  QString release_version;
  QXmlStreamReader reader(QString::fromStdString(read_file(prefix_ / metainfo_file())));
  ASSERT_TRUE(reader.readNextStartElement());
  EXPECT_EQ(reader.attributes().value("type"), QString("desktop-application"));
  while (!reader.atEnd()) {
    if (reader.readNext() != QXmlStreamReader::StartElement) continue;
    const QString name = reader.name().toString();
    if (name == "release") release_version = reader.attributes().value("version").toString();
    if (name == "id" || name == "launchable" || name == "binary" || name == "metadata_license" ||
        name == "project_license") {
      metainfo[name].append(reader.readElementText());
    }
  }
  ASSERT_FALSE(reader.hasError()) << reader.errorString().toStdString();
  EXPECT_EQ(metainfo["id"], QStringList{CDPLAYER_APP_ID});
  EXPECT_EQ(metainfo["launchable"],
            QStringList{QString::fromStdString(desktop_file().filename().string())});
  ASSERT_EQ(metainfo["binary"].size(), 1);
  EXPECT_TRUE(fs::exists(prefix_ / "bin" / metainfo["binary"][0].toStdString()));
  EXPECT_EQ(metainfo["metadata_license"], QStringList{"CC0-1.0"});
  EXPECT_EQ(metainfo["project_license"], QStringList{"MIT"});
  EXPECT_EQ(release_version, CDPLAYER_VERSION);
}

struct OpenedKind {
  std::string name;
  std::string file_name;  // empty: a kind of medium, not of file
  std::string contents;
  std::string mime_type;
};

void PrintTo(const OpenedKind& kind, std::ostream* out) { *out << kind.name; }

class InstalledOpens : public Installed, public ::testing::WithParamInterface<OpenedKind> {
 protected:
  // xdg-mime in a session that knows only the installed prefix and the system's MIME database.
  // As GNOME, xdg-mime asks GIO, which knows a cue sheet by its name as a file manager does;
  // without a desktop it asks file(1), which calls it plain text.
  CommandResult xdg_mime(const std::vector<std::string>& arguments, bool as_gnome) {
    const char* path = std::getenv("PATH");
    std::vector<std::string> argv = {
        "env",
        "-i",
        "PATH=" + std::string(path != nullptr ? path : "/usr/bin:/bin"),
        "HOME=" + (root_ / "home").string(),
        "XDG_CONFIG_HOME=" + (root_ / "home/.config").string(),
        "XDG_DATA_HOME=" + (root_ / "home/.local/share").string(),
        "XDG_DATA_DIRS=" + (prefix_ / "share").string() + ":/usr/share",
        "xdg-mime"};
    if (as_gnome) argv.insert(argv.begin() + 2, "XDG_CURRENT_DESKTOP=GNOME");
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return run_command(argv);
  }
};

// What a file manager does with a disc image: its type is known by its name, and the entry the
// desktop database lists for that type is the player's.
TEST_P(InstalledOpens, InThePlayer) {
  for (const char* tool : {"xdg-mime", "update-desktop-database", "gio"}) {
    if (run_command({"sh", "-c", "command -v \"$0\"", tool}).exit_code != 0) {
      GTEST_SKIP() << "needs " << tool;
    }
  }
  const CommandResult database =
      run_command({"update-desktop-database", (prefix_ / "share/applications").string()});
  ASSERT_EQ(database.exit_code, 0) << database.output;
  const std::string entry = desktop_file().filename().string() + "\n";

  if (!GetParam().file_name.empty()) {
    const fs::path file = root_ / GetParam().file_name;
    std::ofstream(file) << GetParam().contents;
    const CommandResult type = xdg_mime({"query", "filetype", file.string()}, true);
    EXPECT_EQ(type.exit_code, 0) << type.output;
    EXPECT_EQ(type.output, GetParam().mime_type + "\n");
  }
  for (const bool as_gnome : {true, false}) {
    const CommandResult handler = xdg_mime({"query", "default", GetParam().mime_type}, as_gnome);
    EXPECT_EQ(handler.exit_code, 0) << handler.output;
    EXPECT_EQ(handler.output, entry) << (as_gnome ? "as GNOME" : "without a desktop");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, InstalledOpens,
    ::testing::ValuesIn(std::vector<OpenedKind>{
        {"CueSheet", "My Disc.cue",
         "FILE \"My Disc.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n",
         "application/x-cue"},
        {"TocFile", "disc.toc", "CD_DA\nTRACK AUDIO\nFILE \"disc.bin\" 0\n",
         "application/x-cdrdao-toc"},
        {"AudioCd", "", "", "x-content/audio-cdda"},
    }),
    support::case_name);

class InstalledManPage : public Installed, public ::testing::WithParamInterface<std::string> {};

// gzip -9n: no file name and no time stamp in the header (RFC 1952), maximum compression; and
// man reads it without a warning.
TEST_P(InstalledManPage, IsCompressedReproduciblyAndReadsWithoutWarnings) {
  const fs::path page = prefix_ / man_page(GetParam());
  EXPECT_TRUE(fs::exists(prefix_ / "bin" / GetParam())) << "a page for a program not installed";
  const std::string gz = read_file(page);
  ASSERT_GE(gz.size(), 10u);
  EXPECT_EQ(gz.substr(0, 3), std::string("\x1f\x8b\x08", 3));
  EXPECT_EQ(int(gz[3]) & 0x08, 0) << "a file name in the header";
  EXPECT_EQ(gz.substr(4, 4), std::string(4, '\0')) << "a time stamp in the header";
  EXPECT_EQ(int(gz[8]), 2) << "not compressed with -9";

  const CommandResult man = run_command(
      {"env", "LC_ALL=C.UTF-8", "MANWIDTH=80", "man", "--warnings", "-l", "-Tutf8", page.string()});
  EXPECT_EQ(man.exit_code, 0) << man.output;
  EXPECT_EQ(man.output.find("warning"), std::string::npos) << man.output;
  // The NAME line, which whatis and apropos read.
  EXPECT_NE(man.output.find("       " + GetParam() + " - "), std::string::npos) << man.output;
}

INSTANTIATE_TEST_SUITE_P(Programs, InstalledManPage,
                         ::testing::Values("cdplayer", "mcish", "mkdisc"),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           return info.param;
                         });

// The copyright file gives the licence of the LICENSE file, word for word.
TEST_F(Installed, CopyrightFileCarriesTheLicence) {
  const std::string copyright = read_file(prefix_ / "share/doc/cdplayer/copyright");
  EXPECT_TRUE(copyright.starts_with(
      "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"));
  EXPECT_NE(copyright.find("Copyright: 2026 the cdplayer developers"), std::string::npos);
  EXPECT_NE(copyright.find("License: Expat\n Permission"), std::string::npos);
  auto words = [](const std::string& text, const std::string& from) {
    std::istringstream in(text.substr(text.find(from)));
    std::string word, all;
    while (in >> word) {
      if (word != ".") all += word + " ";
    }
    return all;
  };
  const std::string license = read_file(fs::path(CDPLAYER_SOURCE_DIR) / "LICENSE");
  ASSERT_NE(license.find("Copyright (c) 2026 the cdplayer developers"), std::string::npos);
  EXPECT_EQ(words(copyright, "Permission is hereby granted"),
            words(license, "Permission is hereby granted"));
}

TEST_F(Installed, ChangelogIsCompressedAndNamesThisVersion) {
  const fs::path changelog = prefix_ / "share/doc/cdplayer/changelog.Debian.gz";
  const CommandResult parsed = run_command(
      {"sh", "-c", "gzip -dc \"$0\" | dpkg-parsechangelog -l- -S Version", changelog.string()});
  EXPECT_EQ(parsed.exit_code, 0) << parsed.output;
  EXPECT_EQ(parsed.output, std::string(CDPLAYER_VERSION) + "-1\n");
}

}  // namespace
}  // namespace packaging::testing
