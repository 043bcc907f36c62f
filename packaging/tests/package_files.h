#pragma once

// What the packaging tests share: running the tools and the files the install must put in place.

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "testing/support/child_process.h"

namespace packaging::testing {

// Standard output and standard error together.
using CommandResult = support::RunResult;

// Runs `argv` (the first word looked up in PATH) with an empty standard input and waits for it,
// as long as the slowest tool here (lintian, cpack) needs.
CommandResult run_command(const std::vector<std::string>& argv);

// Every file (not folder) under `root`, relative to it.
std::set<std::filesystem::path> files_under(const std::filesystem::path& root);

std::string read_file(const std::filesystem::path& path);

// The files the install puts under its prefix, relative to the prefix.
std::set<std::filesystem::path> installed_files();

std::filesystem::path icon_file(int size_px);
std::filesystem::path scalable_icon_file();
std::filesystem::path desktop_file();
std::filesystem::path metainfo_file();
// share/man/man1/PROGRAM.1.gz
std::filesystem::path man_page(const std::string& program);

}  // namespace packaging::testing
