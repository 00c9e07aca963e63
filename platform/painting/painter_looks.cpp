// Looks: the rendition each attribute gets on this terminal, and the SGR
// that changes the current look into another.

#include "platform/painting/painter.h"

#include <algorithm>
#include <vector>

#include "platform/painting/painter_internal.h"
#include "platform/text/pc_colours.h"

namespace qm {

using namespace painting;

uint16_t Painter::compute_look(uint8_t attribute) const {
  if (!caps_.has_sgr()) return kDefaultLook;
  const int foreground = foreground_of_attribute(attribute);
  const int background = background_of_attribute(attribute);
  uint16_t look = 0;
  if (attribute_blinks(attribute) && !caps_.blink.empty()) look |= kLookBlink;
  switch (caps_.colours) {
    case ColourMode::sixteen: look |= attribute_byte(foreground, background); break;
    case ColourMode::eight:
      look |= attribute_byte(dim_form(foreground), background);
      if (is_bright(foreground) && !caps_.bold.empty()) look |= kLookBold;
      break;
    case ColourMode::none:
      if (background != 0 && !caps_.reverse.empty()) look |= kLookReverse;
      if (is_bright(foreground) && !caps_.bold.empty()) look |= kLookBold;
      // Black background, normal foreground: the terminal's own rendition.
      if (look == 0) look = kDefaultLook;
      return look;
  }
  if (background == 0 && caps_.default_background_black) look |= kLookDefaultBackground;
  return look;
}

// What a cell with this glyph and look shows: all of the look, or for a
// glyph without foreground pixels only what makes its background.
uint16_t Painter::visible_look(uint8_t character, uint16_t look) const {
  if (!shows_background_only(character) || look == kUnknownLook) return look;
  if (caps_.colours == ColourMode::none) {
    if (look == kDefaultLook) return look;
    // Reverse video shows the foreground colour, which bold may brighten;
    // without it the terminal's own background shows.
    if (!(look & kLookReverse)) return kDefaultLook;
    return static_cast<uint16_t>(look & (kLookReverse | kLookBold));
  }
  if (look == kDefaultLook) return kLookDefaultBackground;
  return static_cast<uint16_t>(look & (kLookBackground | kLookDefaultBackground));
}

// One SGR that sets the look from the reset state.
std::string Painter::full_sgr(uint16_t look) const {
  std::string parameters = caps_.reset;
  if (look == kDefaultLook) {
    std::string s;
    TerminalCaps::append_sgr(parameters == "0" ? "" : parameters, s);
    return s;
  }
  if (caps_.colours == ColourMode::sixteen) {
    append_parameter(parameters, caps_.foreground[ansi_from_pc(foreground_of(look))]);
  } else if (caps_.colours == ColourMode::eight) {
    append_parameter(parameters, caps_.foreground[ansi_from_pc(dim_form(foreground_of(look)))]);
  }
  if (caps_.colours != ColourMode::none && !(look & kLookDefaultBackground))
    append_parameter(parameters, caps_.background[ansi_from_pc(background_of(look))]);
  append_attributes_on(caps_, look, parameters);
  std::string s;
  TerminalCaps::append_sgr(parameters, s);
  return s;
}

// The SGR that changes the look `from` into `to` without a reset, where
// nothing is to be switched off (the terminal's entry only has the codes
// that switch attributes on).
std::optional<std::string> Painter::sgr_changes(uint16_t from, uint16_t to) const {
  if (to == kDefaultLook) return std::nullopt;
  const uint16_t from_attributes = from == kDefaultLook ? 0 : (from & kLookAttributes);
  const uint16_t switched_off = from_attributes & ~to & kLookAttributes;
  if (switched_off & ~kLookBlink) return std::nullopt;
  if ((switched_off & kLookBlink) && caps_.blink_off.empty()) return std::nullopt;
  std::string parameters;
  if (caps_.colours != ColourMode::none) {
    const bool from_default = from == kDefaultLook;
    const int foreground = foreground_of(to) & (caps_.colours == ColourMode::eight ? 7 : 15);
    if (from_default || foreground_of(from) != foreground_of(to))
      append_parameter(parameters, caps_.foreground[ansi_from_pc(foreground)]);
    const bool from_default_background = from_default || (from & kLookDefaultBackground);
    if (to & kLookDefaultBackground) {
      if (!from_default_background) append_parameter(parameters, kDefaultBackgroundParameter);
    } else if (from_default_background || background_of(from) != background_of(to)) {
      append_parameter(parameters, caps_.background[ansi_from_pc(background_of(to))]);
    }
  }
  const uint16_t switched_on = (to & kLookAttributes) & ~from_attributes;
  append_attributes_on(caps_, switched_on, parameters);
  if (switched_off & kLookBlink) append_parameter(parameters, caps_.blink_off);
  std::string s;
  TerminalCaps::append_sgr(parameters, s);
  return s;
}

// The SGR that makes the current look `look`; empty when it already is.
std::string Painter::look_bytes(uint16_t look) const {
  if ((look_known_ && look_ == look) || !caps_.has_sgr()) return {};
  std::string best = full_sgr(look);
  if (look_known_) {
    std::optional<std::string> changes = sgr_changes(look_, look);
    if (changes && changes->size() < best.size()) best = std::move(*changes);
  }
  return best;
}

void Painter::set_look(uint16_t look, std::string& out) {
  out += look_bytes(look);
  look_known_ = true;
  look_ = look;
}

}  // namespace qm
