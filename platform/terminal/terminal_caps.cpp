/*
 * Asks the loaded terminfo entry what the terminal can do and turns the answers into a
 * TerminalCaps value, and builds the escape sequences that the value allows. Parameterised
 * capabilities are expanded with sample numbers and compared with the ECMA-48 text; one that
 * differs counts as absent, except cup, whose failure makes the whole result a line terminal.
 * read_terminal_caps loads the entry, has caps_from_entry fill the value and unloads the entry
 * again, so what follows works on plain data. Without an entry it falls back to the xterm set.
 */
#include "platform/terminal/terminal_caps.h"

#include <charconv>
#include <cstring>
#include <optional>

#include "platform/terminal/terminfo.h"

namespace qm {

namespace {

void append_number(std::string& s, int n) {
  // Twelve bytes hold the longest 32-bit int, the 11 characters of -2147483648, so the conversion
  // cannot run out of room and its error code is dropped.
  char buffer[12];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, n);
  (void)ec;
  s.append(buffer, end);
}

std::string csi(std::string_view body) { return "\x1b[" + std::string(body); }

// The loaded terminfo entry, asked one capability at a time.
class Entry {
 public:
  // Nothing is held here, so an Entry has meaning only between terminfo::load and
  // terminfo::unload.
  std::optional<std::string> text(const char* name) const { return terminfo::text(name); }
  int number(const char* name) const { return terminfo::number(name); }
  bool flag(const char* name) const { return terminfo::flag(name); }
  std::optional<std::string> expanded(const char* name, int first, int second = 0) const {
    return terminfo::expanded(name, first, second);
  }
  bool equals(const char* name, std::string_view expected) const {
    std::optional<std::string> value = text(name);
    return value && *value == expected;
  }
};

// The capability with one numeric parameter is CSI n <final> for each n.
bool ecma_one(const Entry& entry, const char* name, char final_byte) {
  // Several values, so that a string which ignores its parameter or fits one number by chance does
  // not pass: for 17 and final A the text must be exactly CSI 17 A.
  for (int n : {2, 17, 99}) {
    std::string want = csi("");
    append_number(want, n);
    want += final_byte;
    // An absent capability is an empty optional, which never equals a string, so it fails here as
    // well.
    if (entry.expanded(name, n) != want) return false;
  }
  return true;
}

// The capability with two 0-based parameters is CSI a+1;b+1 <final>.
bool ecma_two(const Entry& entry, const char* name, char final_byte) {
  // The first pair must give 1;1, which catches an entry that does not count from one; the last
  // must give 100;200, which covers three digits.
  const int probes[][2] = {{0, 0}, {4, 9}, {23, 79}, {99, 199}};
  for (const auto& p : probes) {
    std::string want = csi("");
    append_number(want, p[0] + 1);
    want += ';';
    append_number(want, p[1] + 1);
    want += final_byte;
    if (entry.expanded(name, p[0], p[1]) != want) return false;
  }
  return true;
}

// The parameters of a lone CSI ... m, or nullopt when the text is something
// else.
std::optional<std::string> sgr_parameters(std::string_view text) {
  // Three characters is the shortest form, CSI m. It passes with an empty parameter list, which is
  // distinct from nullopt; the callers tell the two apart.
  if (text.size() < 3 || text.substr(0, 2) != "\x1b[" || text.back() != 'm') return std::nullopt;
  std::string_view body = text.substr(2, text.size() - 3);
  for (char c : body)
    if (!(c >= '0' && c <= '9') && c != ';') return std::nullopt;
  return std::string(body);
}

// A missing capability and one that is more than a plain SGR both give the empty string, which the
// rest of the program reads as an attribute the terminal lacks.
std::string sgr_of(const Entry& entry, const char* name) {
  std::optional<std::string> value = entry.text(name);
  if (!value) return "";
  return sgr_parameters(*value).value_or("");
}

// sgr0 often also selects the first character set (ESC ( B, SI); the
// program never leaves it, so only the SGR part counts.
std::string reset_of(const Entry& entry) {
  std::optional<std::string> value = entry.text("sgr0");
  if (!value) return "";
  std::string text = *value;
  for (std::string_view extra : {std::string_view("\x1b(B"), std::string_view("\x0f")}) {
    // The search restarts from the beginning after each erase, so every occurrence goes, including
    // one formed by joining the text around an erased piece.
    for (std::size_t at = text.find(extra); at != std::string::npos; at = text.find(extra))
      text.erase(at, extra.size());
  }
  std::optional<std::string> parameters = sgr_parameters(text);
  if (!parameters) return "";
  // CSI m means CSI 0 m. The 0 is written out because an empty reset would make has_sgr() false
  // and lose all renditions.
  return parameters->empty() ? "0" : *parameters;
}

// The SGR parameters of setaf/setab for the colours 0..count-1; false when
// one of them is not a plain SGR.
template <std::size_t N>
bool colour_parameters(const Entry& entry, const char* name, int count,
                       std::array<std::string, N>& out) {
  // On failure the entries before the bad one are already written to out, so the caller has to
  // clear it.
  for (int i = 0; i < count && i < static_cast<int>(N); ++i) {
    std::optional<std::string> value = entry.expanded(name, i);
    std::optional<std::string> parameters = value ? sgr_parameters(*value) : std::nullopt;
    // An empty list would act as a reset once joined into an SGR, so it is refused as a colour.
    if (!parameters || parameters->empty()) return false;
    out[i] = *parameters;
  }
  return true;
}

void read_colours(const Entry& entry, bool no_colour, TerminalCaps& caps) {
  // The reset comes first because has_sgr() looks at it, and the attributes and colours below
  // depend on the answer.
  caps.reset = reset_of(entry);
  caps.bold = caps.has_sgr() ? sgr_of(entry, "bold") : "";
  caps.blink = caps.has_sgr() ? sgr_of(entry, "blink") : "";
  caps.reverse = caps.has_sgr() ? sgr_of(entry, "rev") : "";
  // The built-in defaults hold a code here; clearing it leaves the reset as the way to end
  // blinking.
  caps.blink_off.clear();
  caps.foreground.fill("");
  caps.background.fill("");
  caps.colours = ColourMode::none;
  const int count = entry.number("colors");
  if (no_colour || !caps.has_sgr() || count < 8) return;
  // An entry with 256 colours uses the first 16, one with 15 uses 8. Backgrounds are read for the
  // first 8 in either case.
  const int used = count >= 16 ? 16 : 8;
  // One unusable colour in either table drops both tables, and the mode stays monochrome as set
  // above.
  if (!colour_parameters(entry, "setaf", used, caps.foreground) ||
      !colour_parameters(entry, "setab", 8, caps.background)) {
    caps.foreground.fill("");
    caps.background.fill("");
    return;
  }
  caps.colours = used == 16 ? ColourMode::sixteen : ColourMode::eight;
}

// The DECTCEM part of civis and cnorm where they have it (the rest, such as
// the Linux console's cursor size, the painter does itself); else the whole
// capabilities, after which the cursor's shape is not known.
void read_cursor_visibility(const Entry& entry, TerminalCaps& caps) {
  constexpr std::string_view kHide = "\x1b[?25l", kShow = "\x1b[?25h";
  std::optional<std::string> hide = entry.text("civis");
  std::optional<std::string> show = entry.text("cnorm");
  caps.show_resets_shape = false;
  if (hide && show && hide->find(kHide) != std::string::npos &&
      show->find(kShow) != std::string::npos) {
    caps.hide_cursor = kHide;
    caps.show_cursor = kShow;
  } else if (hide && show) {
    caps.hide_cursor = *hide;
    caps.show_cursor = *show;
    caps.show_resets_shape = true;
  } else {
    // One of the pair alone is not used: a cursor hidden without a way to show it would stay
    // hidden.
    caps.hide_cursor.clear();
    caps.show_cursor.clear();
  }
}

// rep, "repeat glyph #1 #2 times", as the glyph and then REP for the rest.
bool ecma_repeat(const Entry& entry) {
  // The glyph itself counts as the first, so 80 times must be x and CSI 79 b. For 2 the entry has
  // to write the 1 out, although append_csi leaves it out.
  for (int times : {2, 3, 80}) {
    std::string want = "x" + csi("");
    append_number(want, times - 1);
    want += 'b';
    if (entry.expanded("rep", 'x', times) != want) return false;
  }
  return true;
}

bool is_linux_console(const char* term) {
  return std::strcmp(term, "linux") == 0 || std::strncmp(term, "linux-", 6) == 0;
}

TerminalCaps caps_from_entry(const Entry& entry, const char* term, bool no_colour) {
  TerminalCaps caps;
  caps.addressable = ecma_two(entry, "cup", 'H');
  if (!caps.addressable) return TerminalCaps::line_terminal();
  caps.cursor_up = ecma_one(entry, "cuu", 'A');
  caps.cursor_down = ecma_one(entry, "cud", 'B');
  caps.cursor_forward = ecma_one(entry, "cuf", 'C');
  caps.cursor_back = ecma_one(entry, "cub", 'D');
  caps.backspace_moves_left = entry.equals("cub1", "\b");
  caps.line_feed_moves_down = entry.equals("cud1", "\n");
  // A line feed counts as scrolling when the entry gives it for ind or as the move down, cud1.
  const bool line_feed_scrolls = entry.equals("ind", "\n") || caps.line_feed_moves_down;
  caps.scroll_forward = line_feed_scrolls ? "\n" : entry.text("ind").value_or("");
  // The region is used together with a line feed on its bottom row, so an entry that scrolls by
  // other bytes gets no region even if its csr fits.
  caps.scroll_region = caps.scroll_forward == "\n" && ecma_two(entry, "csr", 'r');
  caps.erase_line = entry.equals("el", "\x1b[K");
  caps.erase_display = entry.equals("ed", "\x1b[J");
  caps.erase_characters = ecma_one(entry, "ech", 'X');
  caps.repeat = ecma_repeat(entry) || is_tmux(term);
  caps.back_colour_erase = entry.flag("bce");
  caps.auto_margins = entry.flag("am");
  caps.deferred_wrap = entry.flag("xenl");
  read_colours(entry, no_colour, caps);
  read_cursor_visibility(entry, caps);
  caps.keypad_on = entry.text("smkx").value_or("");
  caps.keypad_off = entry.text("rmkx").value_or("");

  // Style 3 is the one sent for the normal cursor, and the expansion must match it byte for byte.
  // This test comes before the console's name, so an entry with a fitting Ss gets DECSCUSR
  // whatever its type.
  std::optional<std::string> style = entry.expanded("Ss", 3);
  if (style == "\x1b[3 q") {
    caps.shape_control = CursorShapeControl::decscusr;
  } else if (is_linux_console(term)) {
    caps.shape_control = CursorShapeControl::linux_console;
  } else {
    caps.shape_control = CursorShapeControl::none;
  }
  return caps;
}

}  // namespace

// A fresh TerminalCaps is the xterm set, so each ability has to be switched off by hand. A new
// field whose default is on or not empty needs a line here too.
TerminalCaps TerminalCaps::line_terminal() {
  TerminalCaps caps;
  caps.addressable = false;
  caps.cursor_up = caps.cursor_down = caps.cursor_forward = caps.cursor_back = false;
  caps.backspace_moves_left = caps.line_feed_moves_down = caps.scroll_region = false;
  caps.erase_line = caps.erase_characters = caps.erase_display = false;
  caps.back_colour_erase = false;
  caps.auto_margins = caps.deferred_wrap = false;
  caps.colours = ColourMode::none;
  caps.reset.clear();
  caps.foreground.fill("");
  caps.background.fill("");
  caps.bold.clear();
  caps.blink.clear();
  caps.reverse.clear();
  caps.blink_off.clear();
  caps.hide_cursor.clear();
  caps.show_cursor.clear();
  caps.shape_control = CursorShapeControl::none;
  caps.scroll_forward.clear();
  caps.keypad_on.clear();
  caps.keypad_off.clear();
  return caps;
}

bool TerminalCaps::ansi_eight_colours() const {
  // With sixteen colours the answer is false even if the first eight are the ANSI ones, so a set
  // already widened is not widened again.
  if (colours != ColourMode::eight) return false;
  for (int i = 0; i < 8; ++i) {
    const char digit = static_cast<char>('0' + i);
    if (foreground[i] != std::string{'3', digit} || background[i] != std::string{'4', digit})
      return false;
  }
  return true;
}

// Fills entries 8 to 15, 90 to 97, and leaves 0 to 7 as they are; those must already hold usable
// foregrounds.
void TerminalCaps::use_bright_ansi_foregrounds() {
  for (int i = 0; i < 8; ++i) foreground[8 + i] = std::string{'9', static_cast<char>('0' + i)};
  colours = ColourMode::sixteen;
}

bool is_tmux(std::string_view term) { return term == "tmux" || term.starts_with("tmux-"); }

bool colour_term_has_bright_colours(std::string_view colour_term) {
  return colour_term == "truecolor" || colour_term == "24bit";
}

void TerminalCaps::append_csi(int n, char final_byte, std::string& out) {
  out += "\x1b[";
  if (n != 1) append_number(out, n);
  out += final_byte;
}

// Row and column count from one, and trailing ones are left out: 1,1 gives CSI H, 5,1 gives CSI 5
// H, but 1,7 gives CSI 1;7 H, since the row holds the place before the semicolon.
void TerminalCaps::append_cursor_address(int row, int column, std::string& out) const {
  out += "\x1b[";
  if (row != 1 || column != 1) {
    append_number(out, row);
    if (column != 1) {
      out += ';';
      append_number(out, column);
    }
  }
  out += 'H';
}

void TerminalCaps::append_scroll_region(int top, int bottom, int terminal_rows,
                                        std::string& out) const {
  out += "\x1b[";
  // A region covering all rows takes the short form CSI r; otherwise both margins are written,
  // even a top of 1.
  if (top != 1 || bottom != terminal_rows) {
    append_number(out, top);
    out += ';';
    append_number(out, bottom);
  }
  out += 'r';
}

namespace {
constexpr std::string_view kScrollRegionReset = "\x1b[r";
constexpr std::string_view kEraseLine = "\x1b[K";
constexpr std::string_view kEraseDisplay = "\x1b[J";
}  // namespace

void TerminalCaps::append_scroll_region_reset(std::string& out) const {
  if (scroll_region) out += kScrollRegionReset;
}

void TerminalCaps::append_erase_line(std::string& out) const {
  if (erase_line) out += kEraseLine;
}

void TerminalCaps::append_erase_display(std::string& out) const {
  if (erase_display) out += kEraseDisplay;
}

std::size_t TerminalCaps::erase_line_size() const { return erase_line ? kEraseLine.size() : 0; }

void TerminalCaps::append_repeat(int times, std::string& out) const {
  // With a count of zero or less nothing is sent; a count of 1 goes out as CSI b.
  if (repeat && times > 0) append_csi(times, 'b', out);
}

// Empty parameters produce CSI m, a full reset, and has_sgr() is not consulted, so the caller must
// check both.
void TerminalCaps::append_sgr(std::string_view parameters, std::string& out) {
  out += "\x1b[";
  out += parameters;
  out += 'm';
}

void TerminalCaps::append_cursor_shape(CursorShape shape, std::string& out) const {
  const bool insert = shape == CursorShape::insert;
  switch (shape_control) {
    case CursorShapeControl::decscusr:
      // 3 blinking underline (normal), 1 blinking block (insert).
      out += insert ? "\x1b[1 q" : "\x1b[3 q";
      break;
    case CursorShapeControl::linux_console:
      // 2 underline (normal), 4 lower half (insert).
      out += insert ? "\x1b[?4c" : "\x1b[?2c";
      break;
    case CursorShapeControl::none: break;
  }
}

void TerminalCaps::append_original_cursor_shape(int style, std::string& out) const {
  switch (shape_control) {
    case CursorShapeControl::decscusr:
      out += "\x1b[";
      // A negative style stands for one the terminal did not report and is sent as 0. The console
      // branch below ignores the style.
      append_number(out, style >= 0 ? style : 0);
      out += " q";
      break;
    case CursorShapeControl::linux_console: out += "\x1b[?0c"; break;
    case CursorShapeControl::none: break;
  }
}

TerminalCaps read_terminal_caps(const char* term, bool no_colour) {
  TerminalCaps caps = TerminalCaps::xterm();
  if (term != nullptr && *term != '\0') {
    if (terminfo::load(term)) {
      caps = caps_from_entry(Entry{}, term, no_colour);
      // The caps own copies of their strings, so the entry can be released before they are
      // returned.
      terminfo::unload();
      return caps;
    }
  }
  // The built-in set keeps its reset, bold, blink and reverse, so a monochrome rendition still has
  // attributes to work with.
  if (no_colour) {
    caps.colours = ColourMode::none;
    caps.foreground.fill("");
    caps.background.fill("");
  }
  return caps;
}

}  // namespace qm
