// Device contexts: the screen, memory DCs drawing into a bitmap, and
// metafile DCs recording calls. A DC belongs to the thread that uses it,
// as on Windows, so its state carries no lock of its own.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/gdi/objects.h"
#include "platform/gdi/raster.h"

namespace qz::gdi {

struct Selection {
    void *handle = nullptr;
    std::shared_ptr<Object> object;
};

struct DeviceContext : Object {
    enum class Type { Screen, Memory, Metafile };
    explicit DeviceContext(Type t);
    ~DeviceContext() override;

    Type type;
    int mapMode = MM_TEXT;
    POINT windowOrg{0, 0};
    SIZE windowExt{1, 1};
    POINT viewportOrg{0, 0};
    SIZE viewportExt{1, 1};
    UINT textAlign = TA_TOP | TA_LEFT;
    int bkMode = OPAQUE;
    COLORREF bkColor = RGB(255, 255, 255);
    COLORREF textColor = RGB(0, 0, 0);
    int stretchMode = BLACKONWHITE;
    POINT position{0, 0};  // logical

    Selection pen, brush, font, palette, bitmap;
    std::unique_ptr<MetafileRecorder> recorder;  // metafile DCs only

    const Pen &SelectedPen() const { return static_cast<const Pen &>(*pen.object); }
    const Brush &SelectedBrush() const { return static_cast<const Brush &>(*brush.object); }
    const Font &SelectedFont() const { return static_cast<const Font &>(*font.object); }
    const Palette &SelectedPalette() const { return static_cast<const Palette &>(*palette.object); }
    Bitmap *SelectedBitmap() const {
        return type == Type::Memory ? static_cast<Bitmap *>(bitmap.object.get()) : nullptr;
    }

    // Logical to device, rounding to the nearest pixel; far points are
    // kept within a range the raster code's arithmetic cannot overflow.
    DevicePoint ToDevice(int64_t x, int64_t y) const;
    double ScaleX() const;
    double ScaleY() const;
};

std::shared_ptr<DeviceContext> FindDC(HDC dc);
// The surface of a memory DC's bitmap; false for DCs that have no pixels.
bool SurfaceOf(const DeviceContext &dc, Surface &surface);
// The bitmap format a DC makes compatible bitmaps in.
bool CompatibleIsMono(const DeviceContext &dc);

}  // namespace qz::gdi
