// Text advances for outputs that cannot measure text themselves (SVG: only
// the viewer sets the glyphs). A scratch cairo context of one pixel with a
// cairo backend on it measures runs as the PNG and PDF pictures set them,
// with the same faces and the same fallback faces.
#pragma once

#include <cairo.h>

#include <memory>

#include "render/cairo_backend.h"

namespace qz {

class TextMeasure {
public:
    TextMeasure();
    ~TextMeasure();
    TextMeasure(const TextMeasure &) = delete;
    TextMeasure &operator=(const TextMeasure &) = delete;

    // The run's advance in cell units, or negative when it cannot be had.
    double Advance(const TextRun &run);

private:
    cairo_surface_t *surface_;
    cairo_t *cr_;
    std::unique_ptr<CairoBackend> backend_;
};

}  // namespace qz
