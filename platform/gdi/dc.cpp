// Device contexts and their state: the screen (a true-colour display of
// 1024 x 768 at 96 dots per inch, without a palette, as a current desktop
// is), memory DCs and metafile DCs; the mapping from logical to device
// coordinates; the setters, which a metafile DC records as it applies them.
#include "platform/gdi/dc.h"

#include <cmath>
#include <new>

#include "platform/gdi/metafile.h"

namespace qz::gdi {
namespace {

constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;
constexpr int kScreenDpi = 96;

// The object and its handle are stored together, so the handle a later SelectObject hands back
// matches the object actually selected.
void SelectStock(Selection &slot, int index) {
    slot.object = StockObject(index);
    slot.handle = slot.object->handle;
}

// Only metafile DCs carry a recorder; on other DCs this does nothing. The setters call it before
// applying a change, so rejected extent values are still recorded.
void Record(DeviceContext &dc, uint16_t function, std::initializer_list<uint16_t> params) {
    if (dc.recorder) dc.recorder->Record(function, params);
}

// A simulated creation failure or an allocation failure yields a null handle instead of an
// exception crossing the C interface.
HDC NewDC(DeviceContext::Type type) {
    if (CreationFails()) return nullptr;
    try {
        auto dc = std::make_shared<DeviceContext>(type);
        return static_cast<HDC>(AddHandle(dc));
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

}  // namespace

// A new DC selects the stock black pen, white brush, system font and default palette. A memory DC
// also starts with the stock bitmap, which has no pixels until a real one is selected.
DeviceContext::DeviceContext(Type t) : Object(Kind::DC, false), type(t) {
    SelectStock(pen, BLACK_PEN);
    SelectStock(brush, WHITE_BRUSH);
    SelectStock(font, SYSTEM_FONT);
    SelectStock(palette, DEFAULT_PALETTE);
    if (type == Type::Memory) {
        bitmap.object = StockBitmap();
        bitmap.handle = bitmap.object->handle;
    }
    if (type == Type::Metafile) recorder = std::make_unique<MetafileRecorder>();
}

// A non-stock bitmap still selected here is marked unselected when the DC goes away.
DeviceContext::~DeviceContext() {
    auto *b = static_cast<Bitmap *>(bitmap.object.get());
    if (b && !b->stock) b->selected = false;
}

void Mapping::SetMode(int mode) {
    mode_ = mode;
    // Resetting the extents to 1 x 1 makes later reads of the extents in MM_TEXT report the
    // identity mapping.
    if (mode == MM_TEXT) windowExt_ = viewportExt_ = {1, 1};
    Rescale();
}

void Mapping::SetWindowOrg(POINT p) {
    windowOrg_ = p;
    Rescale();
}

void Mapping::SetViewportOrg(POINT p) {
    viewportOrg_ = p;
    Rescale();
}

bool Mapping::SetWindowExt(SIZE s) {
    // A zero window extent would make Rescale divide by zero. A zero viewport extent would
    // collapse every point, so both are refused.
    if (mode_ == MM_TEXT || s.cx == 0 || s.cy == 0) return false;
    windowExt_ = s;
    Rescale();
    return true;
}

bool Mapping::SetViewportExt(SIZE s) {
    if (mode_ == MM_TEXT || s.cx == 0 || s.cy == 0) return false;
    viewportExt_ = s;
    Rescale();
    return true;
}

// With window org 5, window ext 100, viewport org 10 and viewport ext 200, the scale is 2 and the
// offset is 10 - 2*5 = 0, so logical 7 maps to device 14.
void Mapping::Rescale() {
    scaleX_ = mode_ == MM_TEXT ? 1.0 : double(viewportExt_.cx) / double(windowExt_.cx);
    scaleY_ = mode_ == MM_TEXT ? 1.0 : double(viewportExt_.cy) / double(windowExt_.cy);
    offsetX_ = double(viewportOrg_.x) - scaleX_ * double(windowOrg_.x);
    offsetY_ = double(viewportOrg_.y) - scaleY_ * double(windowOrg_.y);
}

std::shared_ptr<DeviceContext> FindDC(HDC dc) { return Find<DeviceContext>(dc, Kind::DC); }

bool SurfaceOf(const DeviceContext &dc, Surface &surface) {
    Bitmap *b = dc.SelectedBitmap();
    // Screen and metafile DCs have no selected bitmap here, and a memory DC still holding the
    // stock bitmap has no pixels, so all of these report no surface.
    if (!b || b->stock) return false;
    surface.width = b->width;
    surface.height = b->height;
    surface.mono = b->mono;
    surface.pixels = b->pixels.data();
    return true;
}

// Only a memory DC holding a monochrome bitmap makes monochrome bitmaps; the screen and a null
// selection give true colour.
bool CompatibleIsMono(const DeviceContext &dc) {
    Bitmap *b = dc.SelectedBitmap();
    return b && b->mono;
}

}  // namespace qz::gdi

using namespace qz::gdi;

extern "C" {

// A constant non-null value; GetDC never looks at the window it is given.
HWND GetDesktopWindow(void) { return reinterpret_cast<HWND>(uintptr_t(0x10010)); }

// Each call creates a fresh screen DC, which stays in the handle table until ReleaseDC.
HDC GetDC(HWND) { return NewDC(DeviceContext::Type::Screen); }

int ReleaseDC(HWND, HDC dc) {
    auto context = FindDC(dc);
    // ReleaseDC frees only screen DCs; memory and metafile DCs must go through DeleteDC.
    if (!context || context->type != DeviceContext::Type::Screen) return 0;
    RemoveHandle(dc);
    return 1;
}

HDC CreateCompatibleDC(HDC dc) {
    // A null DC is accepted, but a non-null handle that names no DC fails.
    if (dc && !FindDC(dc)) return nullptr;
    return NewDC(DeviceContext::Type::Memory);
}

BOOL DeleteDC(HDC dc) {
    if (!FindDC(dc)) return FALSE;
    RemoveHandle(dc);
    return TRUE;
}

int GetDeviceCaps(HDC dc, int index) {
    auto context = FindDC(dc);
    if (!context) return 0;
    // A metafile DC answers only TECHNOLOGY; every other capability reads as 0.
    if (context->type == DeviceContext::Type::Metafile) return index == TECHNOLOGY ? DT_METAFILE : 0;
    switch (index) {
    case TECHNOLOGY: return DT_RASDISPLAY;
    // Sizes are in millimetres: 1024 * 25.4 / 96 = 270.9 rounds to 271, and 768 * 25.4 / 96 =
    // 203.2 rounds to 203.
    case HORZSIZE: return int(std::lround(kScreenWidth * 25.4 / kScreenDpi));
    case VERTSIZE: return int(std::lround(kScreenHeight * 25.4 / kScreenDpi));
    case HORZRES: return kScreenWidth;
    case VERTRES: return kScreenHeight;
    case BITSPIXEL: return 32;
    case PLANES: return 1;
    case NUMCOLORS: return -1;
    case RASTERCAPS: return 0x0001 | 0x0008 | 0x0080 | 0x0200 | 0x0800 | 0x2000;  // no RC_PALETTE
    case LOGPIXELSX:
    case LOGPIXELSY: return kScreenDpi;
    case SIZEPALETTE: return 0;
    case NUMRESERVED: return 20;
    case COLORRES: return 24;
    default: return 0;
    }
}

int SetMapMode(HDC dc, int mode) {
    auto context = FindDC(dc);
    // Only these two modes are accepted. Any other mode returns 0 without being recorded or
    // applied.
    if (!context || (mode != MM_TEXT && mode != MM_ANISOTROPIC)) return 0;
    int previous = context->mapping.Mode();
    Record(*context, META_SETMAPMODE, {uint16_t(mode)});
    context->mapping.SetMode(mode);
    return previous;
}

int GetMapMode(HDC dc) {
    auto context = FindDC(dc);
    return context ? context->mapping.Mode() : 0;
}

BOOL SetWindowOrgEx(HDC dc, int x, int y, LPPOINT old) {
    auto context = FindDC(dc);
    if (!context) return FALSE;
    if (old) *old = context->mapping.WindowOrg();
    // The record carries y before x, while the mapping takes the point as x, y.
    Record(*context, META_SETWINDOWORG, {W(y), W(x)});
    context->mapping.SetWindowOrg({x, y});
    return TRUE;
}

BOOL SetViewportOrgEx(HDC dc, int x, int y, LPPOINT old) {
    auto context = FindDC(dc);
    if (!context) return FALSE;
    if (old) *old = context->mapping.ViewportOrg();
    Record(*context, META_SETVIEWPORTORG, {W(y), W(x)});
    context->mapping.SetViewportOrg({x, y});
    return TRUE;
}

BOOL SetWindowExtEx(HDC dc, int x, int y, LPSIZE old) {
    auto context = FindDC(dc);
    if (!context) return FALSE;
    if (old) *old = context->mapping.WindowExt();
    Record(*context, META_SETWINDOWEXT, {W(y), W(x)});
    // In MM_TEXT the call reports success and records the extent, but the mapping keeps its 1 x 1
    // extents.
    if (context->mapping.Mode() == MM_TEXT) return TRUE;  // extents are fixed in MM_TEXT
    // A zero extent is already in the record at this point, yet the call returns FALSE.
    return context->mapping.SetWindowExt({x, y}) ? TRUE : FALSE;
}

BOOL SetViewportExtEx(HDC dc, int x, int y, LPSIZE old) {
    auto context = FindDC(dc);
    if (!context) return FALSE;
    if (old) *old = context->mapping.ViewportExt();
    Record(*context, META_SETVIEWPORTEXT, {W(y), W(x)});
    if (context->mapping.Mode() == MM_TEXT) return TRUE;
    return context->mapping.SetViewportExt({x, y}) ? TRUE : FALSE;
}

UINT SetTextAlign(HDC dc, UINT align) {
    auto context = FindDC(dc);
    if (!context) return GDI_ERROR;
    UINT previous = context->textAlign;
    Record(*context, META_SETTEXTALIGN, {Low(align), High(align)});
    context->textAlign = align;
    return previous;
}

int SetBkMode(HDC dc, int mode) {
    auto context = FindDC(dc);
    if (!context || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
    int previous = context->bkMode;
    Record(*context, META_SETBKMODE, {uint16_t(mode)});
    context->bkMode = mode;
    return previous;
}

COLORREF SetBkColor(HDC dc, COLORREF color) {
    auto context = FindDC(dc);
    if (!context) return CLR_INVALID;
    COLORREF previous = context->bkColor;
    Record(*context, META_SETBKCOLOR, {Low(color), High(color)});
    // Only the low 24 bits are kept. The record carries the full value passed in, and the previous
    // value returned is the masked one.
    context->bkColor = color & 0xFFFFFF;
    return previous;
}

COLORREF SetTextColor(HDC dc, COLORREF color) {
    auto context = FindDC(dc);
    if (!context) return CLR_INVALID;
    COLORREF previous = context->textColor;
    Record(*context, META_SETTEXTCOLOR, {Low(color), High(color)});
    context->textColor = color & 0xFFFFFF;
    return previous;
}

int SetStretchBltMode(HDC dc, int mode) {
    auto context = FindDC(dc);
    // Modes outside BLACKONWHITE..HALFTONE return 0 and are neither recorded nor applied.
    if (!context || mode < BLACKONWHITE || mode > HALFTONE) return 0;
    int previous = context->stretchMode;
    Record(*context, META_SETSTRETCHBLTMODE, {uint16_t(mode)});
    context->stretchMode = mode;
    return previous;
}

}  // extern "C"
