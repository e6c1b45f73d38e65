// Device contexts: the screen, memory DCs drawing into a bitmap, and
// metafile DCs recording calls. A DC belongs to the thread that uses it,
// as on Windows, so its state carries no lock of its own.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>

#include "platform/gdi/objects.h"
#include "platform/gdi/raster.h"

namespace qz::gdi {

struct Selection {
    void *handle = nullptr;
    std::shared_ptr<Object> object;
};

// The mapping from logical to device coordinates: MM_TEXT's exact integer
// shift, or MM_ANISOTROPIC's scale and offset per axis. Every point drawn
// is mapped, so the scales and offsets are worked out when the mapping
// changes rather than per point; its parts change only through the
// setters, which keep them current.
class Mapping {
public:
    int Mode() const { return mode_; }
    POINT WindowOrg() const { return windowOrg_; }
    SIZE WindowExt() const { return windowExt_; }
    POINT ViewportOrg() const { return viewportOrg_; }
    SIZE ViewportExt() const { return viewportExt_; }
    double ScaleX() const { return scaleX_; }
    double ScaleY() const { return scaleY_; }

    // MM_TEXT also resets both extents to 1 x 1.
    void SetMode(int mode);
    void SetWindowOrg(POINT p);
    void SetViewportOrg(POINT p);
    // Extents are fixed in MM_TEXT and never zero: false when not taken.
    bool SetWindowExt(SIZE s);
    bool SetViewportExt(SIZE s);

    // Logical to device, rounding to the nearest pixel; far points are
    // kept within a range the raster code's arithmetic cannot overflow.
    // Scaled mappings go through one double-precision scale and offset per
    // axis, rounded half up, as wine64's GDI maps points; the integer-only
    // MM_TEXT shift is exact.
    DevicePoint ToDevice(int64_t x, int64_t y) const {
        if (mode_ == MM_TEXT)
            return {ClampDevice(double(x - windowOrg_.x + viewportOrg_.x)),
                    ClampDevice(double(y - windowOrg_.y + viewportOrg_.y))};
        return {ClampDevice(double(x) * scaleX_ + offsetX_), ClampDevice(double(y) * scaleY_ + offsetY_)};
    }

private:
    static int64_t ClampDevice(double v) {
        v = std::floor(v + 0.5);
        if (!(v <= double(kDeviceLimit))) return v != v ? 0 : kDeviceLimit;
        if (v < -double(kDeviceLimit)) return -kDeviceLimit;
        return int64_t(v);
    }
    void Rescale();

    int mode_ = MM_TEXT;
    POINT windowOrg_{0, 0};
    SIZE windowExt_{1, 1};
    POINT viewportOrg_{0, 0};
    SIZE viewportExt_{1, 1};
    double scaleX_ = 1, scaleY_ = 1;
    double offsetX_ = 0, offsetY_ = 0;  // device position of logical 0, before rounding
};

struct DeviceContext : Object {
    enum class Type { Screen, Memory, Metafile };
    explicit DeviceContext(Type t);
    ~DeviceContext() override;

    Type type;
    Mapping mapping;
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

    DevicePoint ToDevice(int64_t x, int64_t y) const { return mapping.ToDevice(x, y); }
    double ScaleX() const { return mapping.ScaleX(); }
    double ScaleY() const { return mapping.ScaleY(); }
};

std::shared_ptr<DeviceContext> FindDC(HDC dc);
// The surface of a memory DC's bitmap; false for DCs that have no pixels.
bool SurfaceOf(const DeviceContext &dc, Surface &surface);
// The bitmap format a DC makes compatible bitmaps in.
bool CompatibleIsMono(const DeviceContext &dc);

}  // namespace qz::gdi
