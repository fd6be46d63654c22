// Text in the day plot: one font, measured the same way wherever it is laid
// out and drawn, so that a line placed to fit the picture's width is drawn
// exactly as wide as it was measured, on PNG, SVG and PDF alike.
#ifndef VARNSTEAD_PLOT_PLOT_TEXT_HPP
#define VARNSTEAD_PLOT_PLOT_TEXT_HPP

#include <cairo.h>

#include <string>

namespace varnstead::plot {

// Glyph advances as the font designs them, not rounded to the device's
// pixels: widths measured once hold at every resolution and surface.
void UseUnhintedMetrics(cairo_t* cr);

void SetFont(cairo_t* cr, double size, bool bold = false);

// The toy text interface refuses text that is not UTF-8 and then refuses to
// draw anything more; names of files may hold any bytes. Each byte that is
// not part of a whole character becomes '?'.
std::string ValidUtf8(const std::string& text);

// The advance of text already made valid UTF-8, in the current font.
double TextWidth(cairo_t* cr, const std::string& text);

enum class Align { Left, Centre, Right };

// Draws text with its baseline at y; text wider than maxWidth loses its end
// to an ellipsis. Returns the x just after it.
double ShowText(cairo_t* cr, double x, double y, const std::string& text, Align align = Align::Left,
                double maxWidth = 1e9);

// "7.5 mg", "48 mg": a tenth below 10 mg, whole milli-g above.
std::string MgText(double mg);

}  // namespace varnstead::plot

#endif  // VARNSTEAD_PLOT_PLOT_TEXT_HPP
