// The file probe and the running of commands through the command
// interpreter. Failures are raised as numbered errors.
#pragma once

#include <source_location>
#include <string_view>

#include "console/console.h"

namespace qm {

constexpr size_t kLongestCommandLine = 124;

void open_for_reading(Console& console, std::string_view name, int file_number);
void close_file(Console& console, int file_number);
// Two statements of the caller: the open (which may raise) and the close.
void probe_file(Console& console, std::string_view name,
                std::source_location where = std::source_location::current());
void run_command(Console& console, std::string_view command_line);

}  // namespace qm
