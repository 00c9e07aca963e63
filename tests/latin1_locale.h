// An ISO-8859-1 locale for a test, made with localedef in a folder of its
// own that LOCPATH names: a machine may have no such locale installed, and
// making one there needs no change to the system. Header-only.
#pragma once

#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "scratch_folder.h"

namespace qm::testing {

class Latin1Locale {
 public:
  static constexpr const char* kName = "en_US.ISO-8859-1";

  // `name` is what LC_ALL then says; one without a codeset in it makes the
  // program read the locale's data to learn it.
  explicit Latin1Locale(std::string name = kName) : name_(std::move(name)) {
    try {
      scratch_.emplace("qm-locale");
    } catch (const std::exception&) {
      return;  // no scratch folder: no locale either
    }
    folder_ = scratch_->path().string();
    const std::string command =
        "localedef -f ISO-8859-1 -i en_US '" + folder_ + "/" + name_ + "' >/dev/null 2>&1";
    made_ = std::system(command.c_str()) == 0;
  }
  Latin1Locale(const Latin1Locale&) = delete;
  Latin1Locale& operator=(const Latin1Locale&) = delete;

  // False when this machine cannot make locales (no localedef or no locale
  // sources).
  bool made() const { return made_; }
  // The values for LOCPATH and LC_ALL.
  const std::string& folder() const { return folder_; }
  const std::string& name() const { return name_; }

 private:
  std::string name_;
  std::optional<ScratchFolder> scratch_;
  std::string folder_;
  bool made_ = false;
};

}  // namespace qm::testing
