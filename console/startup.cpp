#include "console/startup.h"

#include <cstdio>
#include <string>

#include "platform/text/control_codes.h"

namespace qm {

namespace {

// Catalogue texts.
constexpr std::string_view kHitAnyKey = "Hit any key to return to system";
constexpr std::string_view kIn = " in ";
constexpr std::string_view kLine = "line ";
constexpr std::string_view kOf = " of ";
constexpr std::string_view kModule = "module ";
constexpr std::string_view kAtAddress = " at address ";
constexpr std::string_view kBreak = "*Break*";

constexpr uint16_t kReasonNormal = 0;
constexpr uint16_t kReasonBreak = 0x800D;
constexpr uint16_t kReasonOldSystem = 0x9800;
constexpr uint16_t kReasonArenaError = 0x9803;
constexpr uint16_t kReasonHeapCorrupt = 0x9804;
// finish_program treats every reason from here up as a failed start and skips the key prompt.
// Error numbers and kReasonBreak, 0x800D, lie below it and get the prompt.
constexpr uint16_t kFirstStartupFailure = 0x9800;

constexpr uint32_t kAllMemory = 0xFFFF;
// A paragraph is 16 bytes, so this is 4096 bytes; start_program accepts exactly this much and
// reports out_of_memory for less.
constexpr uint32_t kMinimumTextStorage = 0x0100;  // paragraphs
constexpr int kPromptPauseMs = 40;

std::string_view startup_failure_text(uint16_t reason) {
  switch (reason) {
    case kReasonOldSystem: return "Requires DOS 2.10 or later";
    case kReasonArenaError: return "DOS memory-arena error";
    case kReasonHeapCorrupt: return "Far heap corrupt";
  }
  return "";
}

// Segment and offset standing for a place in the installer: derived from the
// source position, so the same statement always gives the same address.
std::string address_of(const StatementPlace* where) {
  uint32_t segment = 0;
  uint32_t offset = 0;
  if (where != nullptr) {
    uint32_t hash = 2166136261u;
    for (const char* p = where->file; *p != '\0'; ++p)
      hash = (hash ^ static_cast<unsigned char>(*p)) * 16777619u;
    segment = 0x1000 + (hash & 0x0FFF);
    offset = (where->line * 0x20 + where->column) & 0xFFFF;
  }
  char text[16];
  std::snprintf(text, sizeof text, "%04X:%04X", segment, offset);
  return text;
}

// The reason must be stored before finish_program, which picks the short ending by it.
[[noreturn]] void fail_startup(Console& console, uint16_t reason) {
  console.screen.end_line_on_console();
  console.screen.write_to_console(startup_failure_text(reason));
  console.screen.end_line_on_console();
  console.end_reason = reason;
  finish_program(console);
}

// Takes all free memory: the first request must be refused for lack of
// memory, naming the largest block, which the second request then takes.
void take_all_memory(Console& console, uint32_t* largest) {
  DosError first = console.platform.resize_memory(kAllMemory, largest);
  // Being granted the impossible full request counts as an arena error as well: only
  // not_enough_memory shows that the largest block was reported.
  if (first == DosError::none || first == DosError::arena_damaged)
    fail_startup(console, kReasonArenaError);
  if (first != DosError::not_enough_memory) fail_startup(console, kReasonHeapCorrupt);
  // Kept in a local because the second call gets the same pointer and may overwrite the figure;
  // the caller must see the size actually taken.
  uint32_t granted = *largest;
  DosError second = console.platform.resize_memory(granted, largest);
  if (second == DosError::arena_damaged || second == DosError::not_enough_memory)
    fail_startup(console, kReasonArenaError);
  if (second != DosError::none) fail_startup(console, kReasonHeapCorrupt);
  *largest = granted;
}

}  // namespace

void check_no87(Console& console) {
  std::optional<std::string_view> no87 = console.platform.environment_variable("NO87");
  if (!no87) return;
  size_t start = no87->find_first_not_of(' ');
  if (start == std::string_view::npos) return;
  console.screen.write_to_standard_output_handle(std::string(no87->substr(start)).append(kLineEnd));
}

// The console is built outside the try block so that the handler can still read its end_reason.
// The routine may simply return, which counts as a normal end.
ProgramEnd start_program(Platform& platform, const ProgramDescription& program) {
  Console console(platform);
  console.module_name = program.module_name;
  try {
    SystemVersion version = platform.system_version();
    if (version.major < 2) return ProgramEnd{};
    check_no87(console);
    // The minor number is in hundredths, so 2.10 arrives as minor 10 and passes while 2.0 is
    // refused.
    if (version.major == 2 && version.minor < 10) fail_startup(console, kReasonOldSystem);
    platform.take_over_display();
    uint32_t largest = 0;
    take_all_memory(console, &largest);
    console.screen.set_output_redirected(!platform.is_console(1));
    console.input_redirected = !platform.is_console(0);
    // The modes must be saved before raw modes are entered, as finish_program restores this copy.
    console.saved_terminal_modes = platform.read_terminal_modes();
    platform.enter_raw_modes();
    if (largest < kMinimumTextStorage)
      report_untrapped_error(console, error::out_of_memory, nullptr);
    program.routine(console);
    end_program(console);
  } catch (const ProgramExit& exit) {
    return ProgramEnd{exit.code, console.end_reason};
  }
}

void end_program(Console& console) {
  console.end_reason = kReasonNormal;
  finish_program(console);
}

void end_on_stop(Console& console) { end_program(console); }

void end_if_stop_requested(Console& console) {
  if (console.platform.stop_requested()) end_on_stop(console);
}

// Keys typed ahead are dropped first. The reason is neither normal nor a startup failure, so an
// interactive run goes on to the key prompt.
void interrupt_program(Console& console) {
  console.platform.discard_typeahead();
  console.screen.write_to_console(kBreak);
  console.end_reason = kReasonBreak;
  finish_program(console);
}

void report_untrapped_error(Console& console, int number, const StatementPlace* where) {
  console.screen.end_line_on_console();
  std::string report(error_message(number));
  if (number >= 1 && number <= 255) {
    report += kIn;
    report += kLine;
    report += "0";
    report += kOf;
    report += kModule;
    report += console.module_name;
    report += kAtAddress;
    report += address_of(where);
  }
  console.screen.write_to_console(report);
  console.screen.end_line_on_console();
  console.end_reason = static_cast<uint16_t>(number);
  finish_program(console);
}

// Closes the open files on every route before looking at the reason, and marks each slot free. It
// leaves by exception, so the caller's remaining statements do not run.
void finish_program(Console& console) {
  Platform& platform = console.platform;
  for (int& handle : console.open_files) {
    if (handle >= 0) platform.close_handle(handle);
    handle = -1;
  }
  uint16_t reason = console.end_reason;
  if (reason >= kFirstStartupFailure) {
    // Nothing was changed that the prompt or the screen would need; the
    // terminal still gets its modes back.
    platform.hand_back_display(Platform::CursorAtEnd::below_screen);
    throw ProgramExit{0};
  }
  // Both ends must be interactive: with input redirected no operator could answer, and with output
  // redirected the prompt is left out too.
  if (reason != kReasonNormal && !console.input_redirected &&
      !console.screen.output_redirected()) {
    console.screen.end_line_on_console();
    console.screen.write_to_console(kHitAnyKey);
    // The pause comes before the discard so that keys struck just as the program ended are thrown
    // away as well, and the prompt waits for a fresh one.
    platform.pause_milliseconds(kPromptPauseMs);
    platform.discard_typeahead();
    platform.read_key();
    console.screen.end_line_on_console();
  }
  // Turning the key line off blanks row 25, which has to happen while the program still holds the
  // display.
  if (console.screen.used() && console.screen.function_key_line())
    console.screen.toggle_function_key_line();
  platform.hand_back_display(reason == kReasonNormal ? Platform::CursorAtEnd::where_it_is
                                                     : Platform::CursorAtEnd::below_screen);
  if (console.saved_terminal_modes.known)
    platform.restore_terminal_modes(console.saved_terminal_modes);
  throw ProgramExit{0};
}

}  // namespace qm
