// Text advances measured on a scratch cairo context (text_measure.h).
#include "render/text_measure.h"

namespace qz {

TextMeasure::TextMeasure()
    : surface_(cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1)), cr_(cairo_create(surface_)) {
    if (cairo_status(cr_) == CAIRO_STATUS_SUCCESS) backend_ = std::make_unique<CairoBackend>(cr_, CairoOptions{});
}

TextMeasure::~TextMeasure() {
    backend_.reset();
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
}

double TextMeasure::Advance(const TextRun &run) { return backend_ ? backend_->TextAdvance(run) : -1.0; }

}  // namespace qz
