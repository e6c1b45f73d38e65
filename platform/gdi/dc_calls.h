// The calls a metafile's records make, on a DC that has been found.
//
// A Win32 call names its DC by handle and finds it in the handle table:
// the table's lock taken and given back, and a reference to the DC taken
// and dropped, for every call. Playing a metafile makes one call per
// record, hundreds of thousands of them on one DC for a large drawing, so
// the player finds its DC once and makes its calls through these. The
// Win32 calls find their DC and come here as well, so both ways do the
// same thing. Objects are made the same way and handed back whole, so that
// selecting one needs no lookup.
#pragma once

#include <memory>

#include "platform/gdi/dc.h"
#include "platform/gdi/metafile.h"

namespace qz::gdi {

// A DC and, when it draws into a bitmap, that bitmap's pixels. The pixels
// stay where they are while the DC keeps its bitmap, which a metafile's
// records cannot change.
struct DrawTarget {
    explicit DrawTarget(HDC handle) : DrawTarget(FindDC(handle)) {}
    explicit DrawTarget(std::shared_ptr<DeviceContext> found) : dc(std::move(found)) {
        if (dc) raster = SurfaceOf(*dc, surface);
    }
    explicit operator bool() const { return dc != nullptr; }
    MetafileRecorder *Recorder() const { return dc->recorder.get(); }

    std::shared_ptr<DeviceContext> dc;
    Surface surface;
    bool raster = false;  // a memory DC with pixels to draw on
};

// The drawing calls, as MoveToEx, LineTo, Polyline, Polygon, Ellipse,
// Rectangle, Arc, SetPixel and PatBlt (drawing.cpp).
BOOL MoveToOn(DrawTarget &t, int x, int y, LPPOINT old);
BOOL LineToOn(DrawTarget &t, int x, int y);
BOOL PolylineOn(DrawTarget &t, const POINT *points, int count);
BOOL PolygonOn(DrawTarget &t, const POINT *points, int count);
BOOL EllipseOn(DrawTarget &t, int left, int top, int right, int bottom);
BOOL RectangleOn(DrawTarget &t, int left, int top, int right, int bottom);
BOOL ArcOn(DrawTarget &t, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd,
           int yEnd);
COLORREF SetPixelOn(DrawTarget &t, int x, int y, COLORREF colour);
BOOL PatBltOn(DrawTarget &t, int x, int y, int width, int height, DWORD rop);

// TextOutA (text.cpp).
BOOL TextOutOn(DeviceContext &dc, int x, int y, LPCSTR text, int count);

// SelectObject of a pen, brush, font or bitmap: the handle selected
// before, or null when the object cannot be selected (objects.cpp).
HGDIOBJ SelectInto(DeviceContext &dc, const std::shared_ptr<Object> &object);

// CreatePen, CreateSolidBrush, CreateFontIndirectA and CreatePalette,
// handing back the object: null where the call gives no handle. A palette
// is always kept in the table, since SelectPalette takes its handle.
std::shared_ptr<Pen> NewPen(int style, int width, COLORREF colour, Keeping keeping = Keeping::InTable);
std::shared_ptr<Brush> NewSolidBrush(COLORREF colour, Keeping keeping = Keeping::InTable);
std::shared_ptr<Font> NewFont(const LOGFONTA &log, Keeping keeping = Keeping::InTable);
std::shared_ptr<Palette> NewPalette(const LOGPALETTE &log);

}  // namespace qz::gdi
