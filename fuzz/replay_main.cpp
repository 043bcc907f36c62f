// Runs a fuzz target over saved inputs without libFuzzer, so the corpus and every crash found stay
// regression tests in builds with any compiler. Arguments are input files or folders of them.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;

bool replay(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::cerr << "cannot read " << file << "\n";
    return false;
  }
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
  // A copy of exactly the input's size, so that reading past its end is caught as libFuzzer would.
  std::vector<std::uint8_t> input(bytes.begin(), bytes.end());
  auto* data = input.empty() ? nullptr : input.data();
  LLVMFuzzerTestOneInput(data, input.size());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: " << argv[0] << " INPUT-OR-FOLDER...\n";
    return 2;
  }
  std::vector<fs::path> files;
  for (int i = 1; i < argc; ++i) {
    const fs::path path = argv[i];
    std::error_code failure;
    if (fs::is_directory(path, failure)) {
      for (const auto& entry : fs::directory_iterator(path, failure)) {
        if (entry.is_regular_file()) files.push_back(entry.path());
      }
    } else {
      files.push_back(path);
    }
  }
  std::sort(files.begin(), files.end());
  if (files.empty()) {
    std::cerr << "no inputs found\n";
    return 1;
  }
  for (const fs::path& file : files) {
    if (!replay(file)) return 1;
  }
  std::cout << "replayed " << files.size() << " inputs\n";
  return 0;
}
