// A scoped temporary folder that is also the current folder while it lives.
#pragma once

#ifndef _WIN32
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>

struct TempFolder {
  std::filesystem::path path;
  std::filesystem::path previous;

  TempFolder() {
#ifdef _WIN32
    // No mkdtemp: a random name, made new or tried again.
    std::random_device random;
    do {
      path = std::filesystem::temp_directory_path() / ("vantry-test-" + std::to_string(random()));
    } while (!std::filesystem::create_directory(path));
#else
    // In the run's TMPDIR, where the suite looks for what a test left.
    const char* tmpdir = std::getenv("TMPDIR");
    std::string name = std::string(tmpdir != nullptr && *tmpdir == '/' ? tmpdir : "/tmp") + "/vantry-test-XXXXXX";
    if (mkdtemp(name.data()) == nullptr) {  // a TMPDIR that is no folder
      name = "/tmp/vantry-test-XXXXXX";
      if (mkdtemp(name.data()) == nullptr) throw std::runtime_error("cannot make a temporary folder");
    }
    path = name;
#endif
    previous = std::filesystem::current_path();
    std::filesystem::current_path(path);
  }
  ~TempFolder() {
    std::filesystem::current_path(previous);
    // Tests make files and folders read-only; they must still go.
    std::error_code ignored;
    std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    for (auto it = std::filesystem::recursive_directory_iterator(path, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
      if (!it->is_symlink(ignored))
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
    }
    std::filesystem::remove_all(path, ignored);
  }
  // Writes a file below the folder, creating the folders on the way.
  void Write(const std::string& name, const std::string& content) const {
    std::filesystem::path file = path / name;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(path / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool Exists(const std::string& name) const { return std::filesystem::exists(path / name); }
};
