#include "console/errors.h"

#include <array>
#include <utility>

namespace qm {

namespace {
constexpr std::array<std::pair<int, std::string_view>, 18> kMessages{{
    {5, "Illegal function call"},
    {7, "Out of memory"},
    {14, "Out of string space"},
    {24, "Device timeout"},
    {25, "Device fault"},
    {27, "Out of paper"},
    {52, "Bad file name or number"},
    {53, "File not found"},
    {55, "File already open"},
    {57, "Device I/O error"},
    {62, "Input past end of file"},
    {64, "Bad file name"},
    {68, "Device unavailable"},
    {70, "Permission denied"},
    {71, "Disk not ready"},
    {72, "Disk-media error"},
    {75, "Path/File access error"},
    {76, "Path not found"},
}};
}  // namespace

std::string_view error_message(int number) {
  for (const auto& [n, text] : kMessages)
    if (n == number) return text;
  return "";
}

}  // namespace qm
