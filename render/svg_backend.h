// The SVG backend: figures written straight to an SVG file as they come,
// so that a picture of any drawing costs no memory beyond the model: lines
// and outlines as paths, ellipses and arcs as SVG curves, text as <text>
// elements a reader can search and select.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "render/draw_backend.h"
#include "render/text_measure.h"
#include "render/text_layout.h"

namespace qz {

struct SvgOptions {
    double hairline = 1.0;        // width of hairlines, in output units
    bool lightBackground = true;  // colour 7 draws black, else white
};

class SvgBackend final : public DrawBackend {
public:
    // Writes figures to out, which stays the caller's (the caller writes
    // the document's head and tail around them).
    SvgBackend(FILE *out, const SvgOptions &options) : out_(out), options_(options) {}
    ~SvgBackend() override { Finish(); }
    SvgBackend(const SvgBackend &) = delete;
    SvgBackend &operator=(const SvgBackend &) = delete;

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

    // Closes what is still open; call before the document's tail.
    void Finish();

private:
    void OpenGroup();
    void CloseGroup();
    void FlushLines();
    void Point(Point2 p, char command);

    FILE *out_;
    SvgOptions options_;
    std::unique_ptr<TextMeasure> measure_;  // made when a text is first measured
    StrokeStyle stroke_;
    char colour_[8] = "#000000";
    bool groupOpen_ = false;
    size_t pendingLines_ = 0;
    int clips_ = 0;
    int openClips_ = 0;
};

}  // namespace qz
