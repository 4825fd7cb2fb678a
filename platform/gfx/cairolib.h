// The cairo library, opened at the first drawing that needs it: a program
// that never rasterises (cvx printing to a vector printer, listing printers)
// maps neither cairo nor the X, image and font libraries below it.
//
// Layer: internal to the platform
#pragma once

#include <cairo.h>

// The functions the platform calls, by their names without "cairo_".
#define CVX_CAIRO_FUNCTIONS(X)            \
  X(arc)                                  \
  X(close_path)                           \
  X(create)                               \
  X(curve_to)                             \
  X(destroy)                              \
  X(fill)                                 \
  X(fill_preserve)                        \
  X(format_stride_for_width)              \
  X(identity_matrix)                      \
  X(image_surface_create)                 \
  X(image_surface_create_for_data)        \
  X(image_surface_create_from_png_stream) \
  X(image_surface_get_data)               \
  X(image_surface_get_height)             \
  X(image_surface_get_stride)             \
  X(image_surface_get_width)              \
  X(line_to)                              \
  X(move_to)                              \
  X(new_path)                             \
  X(rectangle)                            \
  X(set_antialias)                        \
  X(set_dash)                             \
  X(set_fill_rule)                        \
  X(set_line_cap)                         \
  X(set_line_join)                        \
  X(set_line_width)                       \
  X(set_miter_limit)                      \
  X(set_source_rgb)                       \
  X(stroke)                               \
  X(surface_destroy)                      \
  X(surface_flush)                        \
  X(surface_mark_dirty)                   \
  X(surface_status)                       \
  X(surface_write_to_png)                 \
  X(translate)

namespace cvx::gfx {

struct CairoLib {
#define CVX_CAIRO_MEMBER(name) decltype(&::cairo_##name) name;
  CVX_CAIRO_FUNCTIONS(CVX_CAIRO_MEMBER)
#undef CVX_CAIRO_MEMBER
};

// cairo's functions. The first call opens the library; a system without it
// cannot draw at all, and the program ends there with a message that says
// so (as it would have failed to start, were cairo linked to it).
const CairoLib& Cairo();

}  // namespace cvx::gfx
