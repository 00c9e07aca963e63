// The services of the machine underneath the console layer. The Linux
// implementation lives in linux_platform.*; tests use a fake.
#pragma once

#include <termios.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos_codes.h"
#include "platform/posix/environment.h"
#include "platform/terminal/keys.h"
#include "platform/emulated_console/video_memory.h"

namespace qm {

struct SystemVersion {
  int major = 0;
  int minor = 0;
};

// The modes of the operator's terminal (echo, line editing, signals) as they
// were read: what the old system kept as its break checking setting.
struct TerminalModes {
  bool known = false;
  termios modes{};
};

class Platform {
 public:
  virtual ~Platform() = default;

  // Start-up services.
  virtual SystemVersion system_version() = 0;
  // Sets the program's memory block to `paragraphs`: none when granted, else
  // arena_damaged, not_enough_memory (with *largest set) or invalid_block.
  virtual DosError resize_memory(uint32_t paragraphs, uint32_t* largest) = 0;
  virtual bool is_console(int handle) = 0;
  // The environment as the program found it at its start.
  virtual const std::vector<std::string>& environment() = 0;
  std::optional<std::string_view> environment_variable(std::string_view name) {
    return variable_among(environment(), name);
  }
  // A write to a standard handle: into the video memory while the handle is
  // the console, else wherever it leads.
  virtual void write_to_handle(int handle, std::string_view bytes) = 0;

  // The terminal's modes: read them, switch to the program's raw modes
  // (break checking off), put saved ones back.
  virtual TerminalModes read_terminal_modes() = 0;
  virtual void enter_raw_modes() = 0;
  virtual void restore_terminal_modes(const TerminalModes& saved) = 0;

  // The display.
  virtual VideoMemory& video() = 0;
  virtual void take_over_display() = 0;
  // Shows the cursor with its shape from before: where the video memory has
  // it (the normal end), or at column 1 below the lowest row in use (every
  // other end, so that the shell's prompt comes under the screen).
  enum class CursorAtEnd : uint8_t { where_it_is, below_screen };
  virtual void hand_back_display(CursorAtEnd cursor) = 0;
  virtual void flush_display() = 0;
  // Direct console output: into the video memory at the hardware cursor as
  // a terminal shows it (light grey on black), or to standard output when
  // that is redirected.
  virtual void write_to_console(std::string_view bytes) = 0;
  // The program's text in PC codes as a stream of lines: a terminal gets the
  // glyphs in its charset, a file or a pipe the bytes as they are.
  virtual void write_text_to_standard_output(std::string_view bytes) = 0;
  // True when standard output is a line terminal: a terminal without cursor
  // addressing, which shows the program's text only as lines. The screen is
  // not seen, and what is typed is echoed there with write_echo, in PC codes
  // where CR, BS and BEL act.
  virtual bool output_on_line_terminal() = 0;
  virtual void write_echo(std::string_view bytes) = 0;

  // The keyboard. read_key flushes the display, then waits; nullopt when no
  // key can come any more: the terminal has gone or a stop was requested.
  virtual std::optional<Key> read_key() = 0;
  virtual bool key_waiting() = 0;
  virtual void discard_typeahead() = 0;
  // One byte of redirected standard input; -1 at its end, or at once when a
  // stop was requested.
  virtual int read_input_byte() = 0;
  virtual void pause_milliseconds(int ms) = 0;
  // True once SIGTERM, SIGHUP, SIGQUIT or SIGINT came from outside. The
  // platform never ends the program itself: its waits (read_key,
  // read_input_byte, run_program) return early and the console ends it.
  virtual bool stop_requested() = 0;

  // Files: `name` is a DOS-style name (drive letter, \ or / separators).
  virtual OpenOutcome open_for_reading(const std::string& name) = 0;
  // What the name is as a folder, where the drives can tell; nothing is
  // opened or created.
  virtual FolderState folder_state(const std::string& name) = 0;
  virtual bool set_device_raw(int handle) = 0;
  virtual void close_handle(int handle) = 0;

  // Runs a program with the console handed to it; returns when it ended,
  // or once a stop was requested, with the program stopped (exit status -1).
  virtual ProgramOutcome run_program(const std::string& path,
                                     const std::vector<std::string>& arguments) = 0;
  // The interpreter that stands in when COMSPEC is not set.
  virtual std::string default_interpreter() = 0;
};

}  // namespace qm
