// Line input: the installer's one way of getting text from the operator.
// read_value writes a prompt, lets the operator type and edit one line in
// place on the text screen (edit_line) and returns the one value taken from
// it (parse_value). The editing state itself is the pure LineEditor.
#pragma once

#include <string>
#include <string_view>

#include "console/line_editor.h"

namespace qm {

class Console;

// Edits one line at the cursor until Enter and returns it.
std::string edit_line(Console& console);

// Writes the prompt, reads a line and returns its value; asks again with
// "Redo from start" while the line is rejected.
std::string read_value(Console& console, std::string_view prompt);

}  // namespace qm
