// The graphics module's drawing costs: figures whose coordinates reach
// far outside the bitmap cost what is visible, not what they span; and
// a drawing of lines, circles and texts recorded and played into 800 x 600.
#include <benchmark/benchmark.h>

#include <climits>

#include "platform/win32.h"

namespace {

struct Canvas {
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ old;
    Canvas(int w, int h) {
        HDC screen = GetDC(nullptr);
        dc = CreateCompatibleDC(screen);
        bitmap = CreateCompatibleBitmap(screen, w, h);
        ReleaseDC(nullptr, screen);
        old = SelectObject(dc, bitmap);
    }
    ~Canvas() {
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
};

// A line across the bitmap whose ends lie `span` pixels out on each side.
void LineReachingOut(benchmark::State &state) {
    Canvas canvas(800, 600);
    int span = int(state.range(0));
    for (auto _ : state) {
        MoveToEx(canvas.dc, -span, -span / 2, nullptr);
        LineTo(canvas.dc, 800 + span, 600 + span / 2);
    }
}
BENCHMARK(LineReachingOut)->Arg(1000)->Arg(1000000)->Arg(INT_MAX / 2);

// A circle through the middle of the bitmap with radius `range`.
void HugeCircleEdge(benchmark::State &state) {
    Canvas canvas(800, 600);
    SelectObject(canvas.dc, GetStockObject(NULL_BRUSH));
    int r = int(state.range(0));
    for (auto _ : state) Ellipse(canvas.dc, 400, 300 - r, 400 + 2 * r, 300 + r);
}
BENCHMARK(HugeCircleEdge)->Arg(1000)->Arg(1000000)->Arg(1000000000);

// 1000 lines, 100 circles and 20 texts over a 1000 x 750 window.
void DrawSample(HDC dc) {
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, 1000, 750, nullptr);
    SetTextAlign(dc, TA_BOTTOM);
    SetBkMode(dc, TRANSPARENT);
    SelectObject(dc, GetStockObject(NULL_BRUSH));
    unsigned n = 1;
    auto next = [&n](unsigned limit) { return int((n = n * 1103515245u + 12345u) >> 8) % int(limit); };
    for (int i = 0; i < 1000; ++i) {
        MoveToEx(dc, next(1000), next(750), nullptr);
        LineTo(dc, next(1000), next(750));
    }
    for (int i = 0; i < 100; ++i) {
        int x = next(1000), y = next(750), r = 1 + next(200);
        Ellipse(dc, x - r, y - r, x + r + 1, y + r + 1);
    }
    for (int i = 0; i < 20; ++i) {
        HFONT font = CreateFontA(10 + next(60), 0, next(3600), 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET,
                                 OUT_TT_PRECIS, 48, DRAFT_QUALITY, DEFAULT_PITCH | FF_SWISS, "Arial");
        HGDIOBJ old = SelectObject(dc, font);
        TextOutA(dc, next(1000), next(750), "Sample text 123", 15);
        SelectObject(dc, old);
        DeleteObject(font);
    }
}

void RecordAndPlaySequence(benchmark::State &state) {
    Canvas canvas(800, 600);
    SetMapMode(canvas.dc, MM_ANISOTROPIC);
    SetViewportExtEx(canvas.dc, 800, 600, nullptr);
    for (auto _ : state) {
        PatBlt(canvas.dc, 0, 0, 1000, 750, WHITENESS);
        HDC recorder = CreateMetaFileA(nullptr);
        DrawSample(recorder);
        HMETAFILE mf = CloseMetaFile(recorder);
        PlayMetaFile(canvas.dc, mf);
        DeleteMetaFile(mf);
    }
}
BENCHMARK(RecordAndPlaySequence);

}  // namespace
BENCHMARK_MAIN();
