// Pictures read back through cairo's own PNG reader, pixel by pixel, so that
// tests look where the layout says a thing is drawn.
#ifndef VARNSTEAD_TESTS_PLOT_DECODED_PNG_HPP
#define VARNSTEAD_TESTS_PLOT_DECODED_PNG_HPP

#include <cairo.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "plot/day_plot.hpp"

namespace varnstead::plot {

struct Pixel {
  int red, green, blue;
  int Darkness() const { return 3 * 255 - red - green - blue; }
  // The still marks' orange, the non-wear tint's reddish purple.
  bool Orange() const { return red > blue + 100 && green > blue + 60; }
  bool Purplish() const { return red > green + 20 && blue > green + 10; }
  bool operator==(const Pixel&) const = default;
};

class DecodedPng {
 public:
  explicit DecodedPng(const std::vector<std::uint8_t>& bytes) {
    struct Reader {
      const std::vector<std::uint8_t>* bytes;
      std::size_t at = 0;
    } reader{&bytes};
    surface_ = cairo_image_surface_create_from_png_stream(
        [](void* closure, unsigned char* data, unsigned int length) {
          auto* r = static_cast<Reader*>(closure);
          if (r->bytes->size() - r->at < length) return CAIRO_STATUS_READ_ERROR;
          std::memcpy(data, r->bytes->data() + r->at, length);
          r->at += length;
          return CAIRO_STATUS_SUCCESS;
        },
        &reader);
  }
  ~DecodedPng() { cairo_surface_destroy(surface_); }
  DecodedPng(const DecodedPng&) = delete;
  DecodedPng& operator=(const DecodedPng&) = delete;

  bool Valid() const { return cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS; }
  int Width() const { return cairo_image_surface_get_width(surface_); }
  int Height() const { return cairo_image_surface_get_height(surface_); }
  Pixel At(double x, double y) const {
    cairo_surface_flush(surface_);
    const unsigned char* row =
        cairo_image_surface_get_data(surface_) + static_cast<int>(y) * cairo_image_surface_get_stride(surface_);
    std::uint32_t argb;
    std::memcpy(&argb, row + static_cast<int>(x) * 4, 4);
    return Pixel{static_cast<int>(argb >> 16 & 0xFF), static_cast<int>(argb >> 8 & 0xFF),
                 static_cast<int>(argb & 0xFF)};
  }

 private:
  cairo_surface_t* surface_;
};

// The middle of an hour of a day row, halfway up the trace, in pixels.
struct Place {
  double x, y;
};
inline Place MiddleOfHour(const DayPlotLayout& layout, std::int64_t row, double hour, double dpi = 100) {
  const double scale = dpi / 100;
  return {layout.XOfSecondOfDay((hour + 0.5) * 3600) * scale,
          (layout.RowTop(row, layout.days) + layout.traceHeight / 2) * scale};
}

// The middle of an hour in the lane of still marks below a day row.
inline Place StillLaneOfHour(const DayPlotLayout& layout, std::int64_t row, double hour) {
  return {layout.XOfSecondOfDay((hour + 0.5) * 3600),
          layout.RowTop(row, layout.days) + layout.stillLaneTop + layout.stillLaneHeight / 2};
}

}  // namespace varnstead::plot

#endif  // VARNSTEAD_TESTS_PLOT_DECODED_PNG_HPP
