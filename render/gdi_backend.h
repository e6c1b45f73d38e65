// The GDI backend: figures become the calls of a GDI device context, the
// metafile DC of the classic exports above all.
#pragma once

#include "platform/win32.h"
#include "render/draw_backend.h"
#include "render/pen_cache.h"

namespace qz {

class GdiBackend final : public DrawBackend {
public:
    explicit GdiBackend(HDC dc) : dc_(dc), pens_(dc) {}
    // On a light background colour 7 draws black, as drawings are plotted.
    GdiBackend(HDC dc, bool lightBackground) : dc_(dc), pens_(dc), lightBackground_(lightBackground) {}

    bool SetStroke(const StrokeStyle &style) override;
    void DrawPoint(Point2 p) override;
    void DrawLine(Point2 from, Point2 to) override;
    void DrawPolyline(Point2 *points, size_t count) override;
    void DrawPolygon(const RingSet &rings, bool filled) override;
    void DrawEllipse(const EllipseArc &arc) override;
    void DrawTextRun(const TextRun &run) override;
    double TextAdvance(const TextRun &run) override;
    void PushClip(const Box &rect) override;
    void PopClip() override;

private:
    Point2 AnchoredOrigin(const TextRun &run, const char *text, int count);
    void DrawRotatedEllipse(const EllipseArc &arc);

    HDC dc_;
    PenCache pens_;
    bool lightBackground_ = false;
    POINT last_{32767, 32767};  // the DC's current position, as far as lines moved it
};

}  // namespace qz
