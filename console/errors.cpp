#include "console/errors.h"

#include <array>
#include <utility>

namespace qm {

namespace {
constexpr std::array<std::pair<int, std::string_view>, 19> kMessages{{
    {error::illegal_function_call, "Illegal function call"},
    {error::out_of_memory, "Out of memory"},
    {error::out_of_string_space, "Out of string space"},
    {error::device_timeout, "Device timeout"},
    {error::device_fault, "Device fault"},
    {error::out_of_paper, "Out of paper"},
    {error::bad_file_name_or_number, "Bad file name or number"},
    {error::file_not_found, "File not found"},
    {error::file_already_open, "File already open"},
    {error::too_many_files, "Too many files"},
    {error::device_io_error, "Device I/O error"},
    {error::input_past_end, "Input past end of file"},
    {error::bad_file_name, "Bad file name"},
    {error::device_unavailable, "Device unavailable"},
    {error::permission_denied, "Permission denied"},
    {error::disk_not_ready, "Disk not ready"},
    {error::disk_media_error, "Disk-media error"},
    {error::path_file_access_error, "Path/File access error"},
    {error::path_not_found, "Path not found"},
}};
}  // namespace

std::string_view error_message(int number) {
  // The views point at string literals, so a caller may keep one for good.
  for (const auto& [n, text] : kMessages)
    if (n == number) return text;
  return "";
}

}  // namespace qm
