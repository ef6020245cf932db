// A base directory for shared files that one test has to itself.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "Mem/Files.h"
#include "Oskel/EventLoop.h"

class ScratchDirectory {
 public:
  ScratchDirectory() {
    if (mkdtemp(path_.data()) == nullptr) throw std::runtime_error("cannot make " + path_);
    Mem::RootPath::baseDirectoryIs(path_);
  }
  ~ScratchDirectory() { std::filesystem::remove_all(path_); }

  std::string const& path() const { return path_; }

 private:
  std::string path_ = "/dev/shm/natmodel-test-XXXXXX";
};

/// Runs the event loop until it has nothing to do. Returns false if that time never comes.
inline bool settle() {
  for (int turn = 0; turn < 10'000; ++turn) {
    if (!Oskel::EventLoop::global().dispatch()) return true;
  }
  return false;
}
