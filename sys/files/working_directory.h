#pragma once
// The process's current directory.

#include <string>
#include <utility>

namespace kestrum::sys {

class WorkingDirectory {
 public:
  virtual ~WorkingDirectory() = default;
  // The current directory, without a trailing slash except for "/".
  virtual std::string Get() const = 0;
};

class ProcessWorkingDirectory : public WorkingDirectory {
 public:
  std::string Get() const override;
};

// A folder chosen once, which every call gives back: the run's settings folder, so that
// its reads and writes go to one file however the process moves about.
class FixedDirectory : public WorkingDirectory {
 public:
  explicit FixedDirectory(std::string folder) : folder_(std::move(folder)) {}
  std::string Get() const override { return folder_; }

 private:
  std::string folder_;
};

}  // namespace kestrum::sys
