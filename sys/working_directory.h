#pragma once
// The process's current directory.

#include <string>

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

}  // namespace kestrum::sys
