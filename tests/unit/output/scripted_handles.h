// Standard output and standard error as a test scripts them: which are
// terminals, which were closed at the start, from when writes are refused,
// and what each got.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "platform/output/standard_output.h"

namespace qm::testing {

class ScriptedHandles : public StandardHandles {
 public:
  std::array<bool, 3> terminal{};
  std::array<bool, 3> closed{};
  bool reader_has_gone = false;
  std::array<std::string, 3> written;
  std::array<int, 3> write_calls{};

  // Standard output refuses every write from now on with `error`.
  void refuse_from_now(int error) { output_error_ = error; }

  bool is_terminal(int handle) override { return terminal[handle]; }
  int write(int handle, std::string_view bytes) override {
    ++write_calls[handle];
    if (handle == 1 && output_error_ != 0) return output_error_;
    written[handle] += bytes;
    return 0;
  }
  bool reader_gone(int) override { return reader_has_gone; }
  bool was_closed(int handle) const override { return closed[handle]; }

 private:
  int output_error_ = 0;
};

}  // namespace qm::testing
