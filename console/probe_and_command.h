// The file probe and the running of commands through the command
// interpreter. Failures are raised as numbered errors.
#pragma once

#include <source_location>
#include <string_view>

#include "console/console.h"
#include "platform/dos/dos_codes.h"

namespace qm {

constexpr size_t kLongestCommandLine = 124;

// This program's error number for what the platform reported: a name's
// verdict (0 for an acceptable name), a refused open, a failed start.
int error_number_for(NameVerdict verdict);
int error_number_for(const OpenOutcome& refusal);
int error_number_for_start(DosError start_error);

void open_for_reading(Console& console, std::string_view name, int file_number);
void close_file(Console& console, int file_number);
// Two statements of the caller: the open (which may raise) and the close.
void probe_file(Console& console, std::string_view name,
                std::source_location where = std::source_location::current());
void run_command(Console& console, std::string_view command_line);
// What a destination setting names, as a folder, where the drives can tell.
// Never raises: a setting it cannot judge is left to the command.
FolderState folder_state(Console& console, std::string_view name);

}  // namespace qm
