#include "console/line_input.h"

#include <algorithm>
#include <new>
#include <optional>

#include "console/console.h"
#include "console/errors.h"
#include "console/line_echo.h"
#include "console/startup.h"
#include "console/text_screen.h"

namespace qm {

// ---------------------------------------------------------------------------
// The entry on the screen.

namespace {

constexpr int kWrapPendingColumn = TextScreen::kWrapPendingColumn;

struct Position {
  int row;
  int column;
};

// The entry as shown: anchored where typing began, redisplayed from the
// first changed position only. The anchor moves up when a write scrolls the
// text window, as the entry's text does. It is written on the screen even
// while standard output is redirected: the echo of what is typed at the
// keyboard belongs there.
class EntryView {
 public:
  EntryView(TextScreen& screen, bool shown) : screen_(screen), shown_(shown) {}

  void begin() {
    if (!shown_) return;
    if (screen_.cursor_column() == kWrapPendingColumn) {
      // The prompt ended at column 80: the entry starts on the next row,
      // whose first cell is blanked at once.
      screen_.write_to_cells(" ");
      anchor_row_ = screen_.cursor_row();
      anchor_column_ = 1;
      move_to(Position{anchor_row_, 1});
      return;
    }
    anchor_row_ = screen_.cursor_row();
    anchor_column_ = screen_.cursor_column();
    on_last_row_ = anchor_row_ == kScreenRows;
  }

  void note(const EditChange& change) {
    if (change.bell) ring_bell();
    if (change.text_changed)
      dirty_from_ = std::min(dirty_from_, change.first_changed);
  }

  // Brings the screen up to the entry and places the cursor on its index.
  void refresh(std::string_view text, std::size_t cursor) {
    if (!shown_) return;
    if (dirty_from_ != kClean) redisplay(text);
    place_cursor(text, cursor);
  }

  void place_cursor(std::string_view text, std::size_t index) {
    if (!shown_) return;
    Position place = position(index);
    if (index > 0 && place.column == 1 && index >= shown_length_)
      rest_after_column_80(text, index);
    else
      move_to(place);
  }

  void show_cursor(bool insert_mode) {
    if (!shown_) return;
    screen_.show_cursor(insert_mode ? CursorShape::insert : CursorShape::normal);
  }

  void hide_cursor() {
    if (shown_) screen_.hide_cursor();
  }

 private:
  static constexpr std::size_t kClean = static_cast<std::size_t>(-1);

  std::size_t linear(std::size_t index) const {
    return static_cast<std::size_t>(anchor_column_ - 1) + index;
  }

  Position position(std::size_t index) const {
    std::size_t cells = linear(index);
    return Position{anchor_row_ + static_cast<int>(cells / kScreenColumns),
                    static_cast<int>(cells % kScreenColumns) + 1};
  }

  void ring_bell() {
    if (shown_) screen_.write_to_cells("\a");
  }

  void redisplay(std::string_view text) {
    std::size_t from = std::min({dirty_from_, text.size(), shown_length_});
    // The place after column 80 of the window's last row cannot be moved
    // to; the write then starts one cell earlier and wraps there itself.
    if (from > 0 && position(from).column == 1 && !reachable(position(from).row)) --from;
    std::string cells(text.substr(from));
    if (shown_length_ > text.size()) cells.append(shown_length_ - text.size(), ' ');
    if (!cells.empty()) write_at(from, cells);
    shown_length_ = text.size();
    dirty_from_ = kClean;
  }

  // The cursor never rests after column 80, where the screen cannot show
  // it. At the end of the entry the first cell of the next row is blanked at
  // once (scrolling the window when that row is below it) and the cursor
  // rests there.
  void rest_after_column_80(std::string_view text, std::size_t index) {
    Position place = position(index);
    if (screen_.cursor_row() == place.row - 1 && screen_.cursor_column() == kWrapPendingColumn) {
      write_following(" ");
    } else if (reachable(place.row)) {
      write_at(index, " ");
    } else {
      std::string cells(1, text[index - 1]);
      cells += ' ';
      write_at(index - 1, cells);
    }
    move_to(position(index));
  }

  // Writes cells for entry positions from `index` on, the cursor first
  // placed there.
  void write_at(std::size_t index, std::string_view cells) {
    move_to(position(index));
    write_following(cells);
  }

  // Writes at the screen's cursor; the anchor follows the rows the writing
  // scrolled.
  void write_following(std::string_view cells) {
    int scrolled_before = screen_.scrolled_rows();
    screen_.write_to_cells(cells);
    anchor_row_ -= screen_.scrolled_rows() - scrolled_before;
  }

  // Row 25 below the window belongs to an entry only when it began there:
  // one that began inside the window grows by scrolling it, as any text.
  bool reachable(int row) const {
    if (row == kScreenRows && row > screen_.window_bottom()) return on_last_row_ && !screen_.function_key_line();
    return row >= screen_.window_top() && row <= screen_.window_bottom();
  }

  // Rows that scrolled away or lie outside the window cannot take the
  // cursor; it stays on the nearest row it can stand on.
  void move_to(Position place) {
    int row = place.row;
    if (!reachable(row)) row = std::clamp(row, screen_.window_top(), screen_.window_bottom());
    screen_.move_cursor(row, std::clamp(place.column, 1, kScreenColumns));
  }

  TextScreen& screen_;
  bool shown_;
  int anchor_row_ = 1;
  int anchor_column_ = 1;
  bool on_last_row_ = false;
  std::size_t shown_length_ = 0;
  std::size_t dirty_from_ = kClean;
};

struct EnteredLine {
  std::string text;
  std::size_t cursor_at_enter = 0;
  bool echoed_on_line_terminal = false;  // already on the line terminal
};

// One input: an action with the character it types, or the end of
// redirected input.
struct InputStep {
  bool end_of_input = false;
  EditAction action = EditAction::ignore;
  uint8_t character = 0;
};

class EntrySession {
 public:
  explicit EntrySession(Console& console)
      : console_(console),
        source_(console.input_redirected ? KeySource::redirected_input : KeySource::keyboard),
        view_(console.screen, !(console.screen.output_redirected() && console.input_redirected)),
        echo_on_line_terminal_(!console.input_redirected &&
                               console.platform.output_on_line_terminal()),
        before_entry_(console.screen.redirected_line()) {}

  EnteredLine run() {
    view_.begin();
    bool more_waiting = keys_waiting();
    for (;;) {
      // Before a key is waited for, the screen shows the entry as it stands.
      if (!more_waiting) refresh();
      view_.show_cursor(editor_.insert_mode);
      InputStep input = next_input();
      view_.hide_cursor();
      if (input.end_of_input) end_of_input();
      more_waiting = keys_waiting();
      EntryStep step = editor_.step(input.action, input.character, more_waiting);
      if (step.group_settled_first) {
        note(step.group_change);
        show(step.text_after_group, step.cursor_after_group);
      }
      note(step.key_change);
      if (step.show_key_change_at_once) refresh();
      switch (step.outcome) {
        case EntryOutcome::ends: return enter();
        case EntryOutcome::breaks: break_entry();
        case EntryOutcome::toggles_function_key_line:
          console_.screen.toggle_function_key_line();
          break;
        case EntryOutcome::goes_on: break;
      }
    }
  }

 private:
  // Redirected input is read as fast as it comes: its bytes always count
  // as waiting, so its groups are applied at 16, by the next key that is not
  // a typed character, or at the end of the input.
  bool keys_waiting() {
    return source_ == KeySource::redirected_input || console_.platform.key_waiting();
  }

  void refresh() { show(editor_.text, editor_.cursor); }

  // The screen, and a line terminal, brought up to the entry.
  void show(std::string_view text, std::size_t cursor) {
    view_.refresh(text, cursor);
    if (!echo_on_line_terminal_) return;
    std::string bytes = echo_.update(text, cursor, before_entry_);
    if (!bytes.empty()) console_.platform.write_echo(bytes);
  }

  void note(const EditChange& change) {
    view_.note(change);
    if (echo_on_line_terminal_ && change.bell) console_.platform.write_echo("\a");
  }

  void settle() {
    note(editor_.settle());
    refresh();
  }

  InputStep next_input() {
    Platform& platform = console_.platform;
    if (source_ == KeySource::redirected_input) {
      int byte = platform.read_input_byte();
      if (byte < 0) {
        end_if_stop_requested(console_);
        return InputStep{true};
      }
      auto code = static_cast<uint8_t>(byte);
      return InputStep{false, action_for_code(code, source_), typed_character(code, source_)};
    }
    // No key at all: the terminal has gone or a stop was requested, and
    // nobody is left to type.
    std::optional<Key> key = platform.read_key();
    if (!key) end_on_stop(console_);
    return InputStep{false, action_for_key(*key), typed_character(*key)};
  }

  void move_to_end() {
    settle();
    note(editor_.end());
    refresh();
  }

  // A line terminal keeps its cursor at the end, where the line ends.
  EnteredLine enter() {
    std::size_t at = editor_.cursor;
    move_to_end();
    editor_.cursor = at;
    view_.place_cursor(editor_.text, at);
    return EnteredLine{editor_.text, at, echo_on_line_terminal_};
  }

  [[noreturn]] void break_entry() {
    move_to_end();
    interrupt_program(console_);
  }

  [[noreturn]] void end_of_input() {
    move_to_end();
    raise_error(error::input_past_end);
  }

  Console& console_;
  KeySource source_;
  EntryView view_;
  bool echo_on_line_terminal_;
  std::string before_entry_;  // the line's text before the entry
  LineEcho echo_;
  LineEditor editor_;
};

// The line end after Enter. With standard output redirected the typed line
// goes there too: first, when the cursor stood inside the entry, the part
// from the cursor to the end (what the move to the end passes over), then
// the whole entry and a line end. It goes through the screen's own
// redirected writing so that its output column stays right for whatever is
// written next. The screen then still gets its own line end when the entry
// was typed on it.
void end_entered_line(Console& console, const EnteredLine& line) {
  TextScreen& screen = console.screen;
  if (!screen.output_redirected()) {
    screen.end_line();
    return;
  }
  if (line.echoed_on_line_terminal) {
    // The terminal shows the entry already.
    screen.end_line();
    screen.end_line_in_cells();
    return;
  }
  if (line.cursor_at_enter < line.text.size())
    screen.write_text(std::string_view(line.text).substr(line.cursor_at_enter));
  screen.write_text(line.text);
  screen.end_line();
  if (!console.input_redirected) screen.end_line_in_cells();
}

constexpr std::string_view kRedoFromStart = "Redo from start";

}  // namespace

std::string edit_line(Console& console) { return EntrySession(console).run().text; }

std::string read_value(Console& console, std::string_view prompt) {
  TextScreen& screen = console.screen;
  for (;;) {
    screen.write_text(prompt);
    EnteredLine line = EntrySession(console).run();
    end_entered_line(console, line);
    try {
      if (std::optional<std::string> value = parse_value(line.text)) return std::move(*value);
    } catch (const std::bad_alloc&) {
      // No room to store the value: said on a line of its own, then asked
      // again like a rejected line.
      screen.end_line();
      screen.write_text(error_message(error::out_of_string_space));
    }
    screen.end_line();
    screen.write_text(kRedoFromStart);
    screen.end_line();
  }
}

}  // namespace qm
