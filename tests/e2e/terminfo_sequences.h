// Checks that a byte stream holds only control sequences a terminal's
// terminfo entry has: each one must be (the ECMA-48 short form of) what a
// capability of the entry gives for some parameters. SGR parameters may be
// joined into one SGR; the Linux console's cursor-size sequence counts for
// TERM=linux, and the repeat of a glyph for tmux. The program's questions
// count where the entry gives cause to ask them: the cursor style where it
// has Ss; the default background and the cursor colour where it has
// colours (and SGR 49, its half of op, where it lacks bce); palette colour 9
// where it has eight colours; the device attributes after either.
// Header-only.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal/terminal_caps.h"
#include "platform/terminal/terminal_questions.h"
#include "platform/terminal/terminfo.h"

namespace e2e {

class EntrySequences {
 public:
  explicit EntrySequences(const std::string& term) : term_(term) {
    if (!qm::terminfo::load(term.c_str())) return;
    for (const char* name : {"civis", "cnorm", "sgr0", "el", "ed", "bel", "cr", "cub1", "cud1",
                             "ind", "bold", "blink", "rev", "Se", "clear", "home", "smkx", "rmkx"})
      add(qm::terminfo::text(name));
    for (int r = 0; r < 60; ++r)
      for (int c = 0; c < 140; ++c) add(qm::terminfo::expanded("cup", r, c));
    for (int top = 0; top < 60; ++top)
      for (int bottom = top; bottom < 60; ++bottom) add(qm::terminfo::expanded("csr", top, bottom));
    for (int n = 0; n <= 140; ++n)
      for (const char* name : {"cuu", "cud", "cuf", "cub", "ech"}) add(qm::terminfo::expanded(name, n));
    // The repeat of a glyph: the entry's rep, or on tmux, which takes it
    // without saying so, the same CSI n b.
    for (int n = 2; n <= 141; ++n) {
      std::optional<std::string> repeat = qm::terminfo::expanded("rep", 'x', n);
      if (!repeat && qm::is_tmux(term)) repeat = "x\x1b[" + std::to_string(n - 1) + "b";
      add(repeat);
    }
    for (int i = 0; i < 16; ++i) add(qm::terminfo::expanded("setaf", i));
    for (int i = 0; i < 8; ++i) add(qm::terminfo::expanded("setab", i));
    if (qm::terminfo::text("Ss").has_value())
      questions_.insert(std::string(qm::kCursorStyleRequest));
    const bool ansi_backgrounds = qm::terminfo::expanded("setab", 0) == "\x1b[40m";
    if (qm::terminfo::number("colors") >= 8) {
      questions_.insert(std::string(qm::kBackgroundRequest));
      questions_.insert(std::string(qm::kCursorColourRequest));
      questions_.insert(std::string(qm::kDeviceAttributesRequest));
    }
    if (!qm::terminfo::flag("bce") && ansi_backgrounds &&
        qm::terminfo::text("op").value_or("").find("49") != std::string::npos)
      sgr_parameters_.insert("49");
    if (qm::answers_device_attributes_itself(term))
      questions_.insert(std::string(qm::kVersionRequest));
    if (qm::terminfo::number("colors") == 8 && ansi_backgrounds) {
      questions_.insert(std::string(qm::kPaletteColour9Request));
      questions_.insert(std::string(qm::kDeviceAttributesRequest));
    }
    for (int i = 0; i <= 6; ++i) add(qm::terminfo::expanded("Ss", i));
    qm::terminfo::unload();
    loaded_ = true;
  }

  // A whole string the program sends beside the entry's sequences.
  void allow_string(std::string text) { questions_.insert(std::move(text)); }

  // The terminal showed it has the bright colours the entry leaves out:
  // SGR 90-97 count too.
  void allow_bright_foregrounds() {
    for (int i = 0; i < 8; ++i) sgr_parameters_.insert("9" + std::to_string(i));
  }

  // Every control in `bytes` is one of the entry's, for a terminal of
  // `rows` rows.
  ::testing::AssertionResult only_entry_sequences(std::string_view bytes, int rows) const {
    if (!loaded_) return ::testing::AssertionFailure() << "no terminfo entry for " << term_;
    for (std::size_t at = 0; at < bytes.size();) {
      std::size_t length = token_length(bytes, at);
      std::string token(bytes.substr(at, length));
      const auto byte = static_cast<unsigned char>(token[0]);
      bool control = byte < 0x20 || byte == 0x7F;
      if (control && !allowed(token, rows)) {
        std::string shown;
        for (char c : bytes.substr(at, 20)) shown += c == '\x1b' ? std::string("\\e") : std::string(1, c);
        return ::testing::AssertionFailure()
               << "not in the " << term_ << " entry, at byte " << at << ": " << shown;
      }
      at += length;
    }
    return ::testing::AssertionSuccess();
  }

 private:
  static std::size_t token_length(std::string_view s, std::size_t at) {
    if (s[at] != '\x1b' || at + 1 >= s.size()) return 1;
    if (s[at + 1] == '[') {
      std::size_t i = at + 2;
      while (i < s.size() && !(s[i] >= 0x40 && s[i] <= 0x7E)) ++i;
      return std::min(i, s.size() - 1) - at + 1;
    }
    if (s[at + 1] == 'P' || s[at + 1] == ']') {
      std::size_t end = s.find("\x1b\\", at);
      return end == std::string_view::npos ? s.size() - at : end + 2 - at;
    }
    if (s[at + 1] == '(' && at + 2 < s.size()) return 3;
    return 2;
  }

  // Each control sequence of a capability's bytes is allowed on its own.
  void add(const std::optional<std::string>& text) {
    if (!text) return;
    for (std::size_t at = 0; at < text->size();) {
      std::size_t length = token_length(*text, at);
      std::string token = text->substr(at, length);
      const auto byte = static_cast<unsigned char>(token[0]);
      if (byte < 0x20 || byte == 0x7F) {
        sequences_.insert(token);
        if (token.size() > 3 && token.substr(0, 2) == "\x1b[" && token.back() == 'm') {
          std::string parameters = token.substr(2, token.size() - 3);
          sgr_parameters_.insert(parameters.empty() ? "0" : parameters);
          if (parameters == "0") sgr_parameters_.insert("0");
        } else if (token == "\x1b[m") {
          sgr_parameters_.insert("0");
        }
      }
      at += length;
    }
  }

  bool allowed(const std::string& token, int rows) const {
    if (sequences_.count(token) || questions_.count(token)) return true;
    if (token.size() < 3 || token.substr(0, 2) != "\x1b[") return false;
    const char final_byte = token.back();
    const std::string body = token.substr(2, token.size() - 3);
    // The short forms: ECMA-48 defaults for left-out parameters.
    switch (final_byte) {
      case 'H': {
        std::size_t semicolon = body.find(';');
        std::string row = semicolon == std::string::npos ? body : body.substr(0, semicolon);
        std::string column = semicolon == std::string::npos ? "" : body.substr(semicolon + 1);
        return sequences_.count("\x1b[" + (row.empty() ? "1" : row) + ";" +
                                (column.empty() ? "1" : column) + "H") > 0;
      }
      case 'A': case 'B': case 'C': case 'D': case 'X':
        return body.empty() && sequences_.count("\x1b[1" + std::string(1, final_byte)) > 0;
      case 'r':
        return body.empty() && sequences_.count("\x1b[1;" + std::to_string(rows) + "r") > 0;
      case 'c':
        // The Linux console's cursor size, CSI ? n c.
        return (term_ == "linux") && body.size() == 2 && body[0] == '?';
      case 'm': return sgr_allowed(body);
      default: return false;
    }
  }

  // The parameters are a run of the entry's SGR parameter lists.
  bool sgr_allowed(const std::string& body) const {
    if (body.empty()) return sgr_parameters_.count("0") > 0;
    std::vector<std::string> fields;
    std::size_t from = 0;
    for (;;) {
      std::size_t to = body.find(';', from);
      fields.push_back(body.substr(from, to == std::string::npos ? std::string::npos : to - from));
      if (to == std::string::npos) break;
      from = to + 1;
    }
    std::vector<bool> reachable(fields.size() + 1, false);
    reachable[0] = true;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (!reachable[i]) continue;
      std::string run;
      for (std::size_t j = i; j < fields.size(); ++j) {
        run += (j > i ? ";" : "") + fields[j];
        if (sgr_parameters_.count(run)) reachable[j + 1] = true;
      }
    }
    return reachable.back();
  }

  std::string term_;
  bool loaded_ = false;
  std::set<std::string> sequences_;
  std::set<std::string> questions_;
  std::set<std::string> sgr_parameters_;
};

}  // namespace e2e
