/*
 * Draws and measures the day plot's text through cairo's toy text calls, which work on the font
 * held in the context. A context needs UseUnhintedMetrics and SetFont before TextWidth or
 * ShowText, since both measure with whatever font is current. ShowText makes its text valid
 * itself, while a caller of TextWidth must pass it through ValidUtf8 first.
 */
#include "plot/plot_text.hpp"

#include <cstdio>
#include <memory>

namespace varnstead::plot {
namespace {

constexpr const char* kFont = "sans-serif";

}  // namespace

void UseUnhintedMetrics(cairo_t* cr) {
  const std::unique_ptr<cairo_font_options_t, decltype(&cairo_font_options_destroy)> options(
      cairo_font_options_create(), cairo_font_options_destroy);
  cairo_font_options_set_hint_metrics(options.get(), CAIRO_HINT_METRICS_OFF);
  // The context copies the options, so they may be freed when this function returns.
  cairo_set_font_options(cr, options.get());
}

void SetFont(cairo_t* cr, double size, bool bold) {
  cairo_select_font_face(cr, kFont, CAIRO_FONT_SLANT_NORMAL, bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size);
}

std::string ValidUtf8(const std::string& text) {
  std::string valid;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    bool whole = length != 0 && i + length <= text.size() && !(lead < 0x20 || lead == 0x7F);
    for (std::size_t k = 1; whole && k < length; ++k) whole = (static_cast<unsigned char>(text[i + k]) >> 6) == 0x2;
    if (whole && length > 1) {
      // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
      const auto second = static_cast<unsigned char>(text[i + 1]);
      whole = !(lead == 0xC0 || lead == 0xC1 || (lead == 0xE0 && second < 0xA0) || (lead == 0xED && second >= 0xA0) ||
                (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second >= 0x90) || lead > 0xF4);
    }
    if (whole) {
      valid.append(text, i, length);
      i += length;
    } else {
      valid += '?';
      ++i;
    }
  }
  return valid;
}

double TextWidth(cairo_t* cr, const std::string& text) {
  cairo_text_extents_t extents;
  cairo_text_extents(cr, text.c_str(), &extents);
  return extents.x_advance;
}

double ShowText(cairo_t* cr, double x, double y, const std::string& text, Align align, double maxWidth) {
  std::string shown = ValidUtf8(text);
  if (TextWidth(cr, shown) > maxWidth) {
    while (!shown.empty() && TextWidth(cr, shown + "…") > maxWidth) {
      do shown.pop_back();
      while (!shown.empty() && (static_cast<unsigned char>(shown.back()) >> 6) == 0x2);
      if (!shown.empty() && static_cast<unsigned char>(shown.back()) >= 0xC0) shown.pop_back();
    }
    // With every character gone the ellipsis stands alone, and it is drawn even when it is itself
    // wider than maxWidth.
    shown += "…";
  }
  const double width = TextWidth(cr, shown);
  const double left = align == Align::Left ? x : align == Align::Centre ? x - width / 2 : x - width;
  cairo_move_to(cr, left, y);
  cairo_show_text(cr, shown.c_str());
  return left + width;
}

std::string MgText(double mg) {
  char text[32];
  std::snprintf(text, sizeof text, mg < 10 ? "%.1f mg" : "%.0f mg", mg);
  return text;
}

}  // namespace varnstead::plot
