// What the file tests share: the scratch folder, and the environment and
// working folder set for one test only.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>

#include "platform/posix/environment.h"
#include "scratch_folder.h"

namespace qm::testing {

// Sets (or clears) an environment variable for one test, in the process's
// environment and in the copy the program reads.
class ScopedVariable {
 public:
  ScopedVariable(std::string name, const std::string* value) : name_(std::move(name)) {
    if (const char* old = ::getenv(name_.c_str())) {
      old_ = old;
      had_old_ = true;
    }
    if (value) {
      ::setenv(name_.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
    take_start_environment_again();
  }
  ScopedVariable(std::string name, const std::string& value) : ScopedVariable(std::move(name), &value) {}
  ~ScopedVariable() {
    if (had_old_) {
      ::setenv(name_.c_str(), old_.c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
    take_start_environment_again();
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  std::string name_;
  std::string old_;
  bool had_old_ = false;
};

// Works in another folder for one test.
class ScopedWorkingFolder {
 public:
  explicit ScopedWorkingFolder(const std::filesystem::path& folder) : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~ScopedWorkingFolder() {
    std::error_code ignored;
    std::filesystem::current_path(old_, ignored);
  }
  ScopedWorkingFolder(const ScopedWorkingFolder&) = delete;
  ScopedWorkingFolder& operator=(const ScopedWorkingFolder&) = delete;

 private:
  std::filesystem::path old_;
};

}  // namespace qm::testing
