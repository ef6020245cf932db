// A table's directory and the names of the files in it.
#pragma once

#include <string>

#include "Mem/Files.h"

namespace Merla {

namespace FileName {
inline constexpr char slots[] = "slots";
inline constexpr char buckets[] = "buckets";
inline constexpr char primaryQueue[] = "conquer.1";
inline constexpr char secondaryQueue[] = "conquer.2";
inline constexpr char fenix[] = "fenix";
inline constexpr char lastOwner[] = "last-owner";
inline constexpr char corruptionDetected[] = "corruption-detected";
inline constexpr char kickSocket[] = "kick";
}  // namespace FileName

class RootPath : public Mem::RootPath {
 public:
  explicit RootPath(std::string name) : Mem::RootPath(name), name_(std::move(name)) {}

  std::string const& merlaName() const { return name_; }

 private:
  std::string name_;
};

}  // namespace Merla
