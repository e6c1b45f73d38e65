// The handle table, the stock objects and the calls common to all objects:
// select, delete, describe. Handles are serial numbers in a range of their
// own, never reused while the process lives long enough to matter, so a
// stale handle finds nothing instead of a stranger's object.
#include "platform/gdi/objects.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "platform/gdi/dc_calls.h"
#include "platform/gdi/handle_map.h"
#include "platform/kernel/faults.h"

namespace qz::gdi {
namespace {

// Stock handles sit at this base plus their index times eight, so index 32 gives 0x3F000100; they
// stay below the first serial handle and never meet one.
constexpr uintptr_t kStockBase = 0x3F000000;
constexpr uintptr_t kFirstHandle = 0x40000000;
// The last serial handle handed out before the counter wraps back to kFirstHandle; like every
// handle it is a multiple of eight, which the handle map's hash divides away.
constexpr uintptr_t kLastHandle = 0x7FFFFFF8;
constexpr uintptr_t kStride = 8;
// The stock bitmap's index lies past the indices the other stock objects use; GetStockObject
// refuses it, so it is reached only through StockBitmap.
constexpr int kStockBitmapIndex = 32;

// One mutex guards both the map and the serial counter. The constructor adds the stock objects
// before any caller can reach the table, because Table() makes it on first use.
class HandleTable {
public:
    HandleTable() { AddStockObjects(); }

    // The counter moves on before the lookup, and a handle still held after a wrap is skipped:
    // after 0x7FFFFFF8 comes 0x40000000. After 1024 held handles in a row the answer is null. If
    // Insert throws, the counter has moved but the map and the object's handle are unchanged.
    void *Add(const std::shared_ptr<Object> &object) {
        std::lock_guard guard(mutex_);
        for (uintptr_t tries = 0; tries < 1024; ++tries) {
            uintptr_t h = next_;
            next_ = next_ >= kLastHandle ? kFirstHandle : next_ + kStride;
            if (objects_.Find(h)) continue;
            objects_.Insert(h, object);
            object->handle = reinterpret_cast<void *>(h);
            return object->handle;
        }
        return nullptr;
    }

    // Answers a shared reference, so the object outlives the lock even if another thread deletes
    // its handle at once.
    std::shared_ptr<Object> Find(const void *handle) {
        std::lock_guard guard(mutex_);
        return Held(handle);
    }

    // Two handles found under one taking of the lock.
    std::pair<std::shared_ptr<Object>, std::shared_ptr<Object>> FindPair(const void *a, const void *b) {
        std::lock_guard guard(mutex_);
        return {Held(a), Held(b)};
    }

    // Removes the handle when allow(object) says so, under one taking of
    // the lock; the object is handed back, to end outside it.
    template <class Allow>
    std::shared_ptr<Object> RemoveIf(const void *handle, Allow allow) {
        // allow runs under the lock, so no other call can change the entry between the check and
        // the erase. Null when the handle is absent or refused; the object is released by the
        // caller, after the lock.
        std::lock_guard guard(mutex_);
        const auto h = reinterpret_cast<uintptr_t>(handle);
        const std::shared_ptr<Object> *found = objects_.Find(h);
        if (!found || !allow(**found)) return nullptr;
        std::shared_ptr<Object> object;
        objects_.Erase(h, &object);
        return object;
    }

    // An index in range that has no stock object added finds nothing and answers null.
    std::shared_ptr<Object> Stock(int index) {
        if (index < 0 || index > kStockBitmapIndex) return nullptr;
        return Find(reinterpret_cast<void *>(kStockBase + uintptr_t(index) * kStride));
    }

private:
    // The object of a handle, or null; the lock is held.
    std::shared_ptr<Object> Held(const void *handle) const {
        const std::shared_ptr<Object> *found = objects_.Find(reinterpret_cast<uintptr_t>(handle));
        return found ? *found : nullptr;
    }

    // Writes the map without the lock and without the serial counter, which holds only while the
    // constructor runs.
    void AddStock(int index, std::shared_ptr<Object> object) {
        uintptr_t h = kStockBase + uintptr_t(index) * kStride;
        object->handle = reinterpret_cast<void *>(h);
        objects_.Insert(h, std::move(object));
    }

    // Every object here is marked stock: it is left out of the live counters, and RemoveHandle and
    // DeleteObject never remove it.
    void AddStockObjects() {
        auto brush = [](UINT style, COLORREF c) {
            return std::make_shared<Brush>(LOGBRUSH{style, c, 0}, true);
        };
        auto pen = [](UINT style, COLORREF c) {
            return std::make_shared<Pen>(LOGPEN{style, {0, 0}, c}, true);
        };
        AddStock(WHITE_BRUSH, brush(BS_SOLID, RGB(255, 255, 255)));
        AddStock(LTGRAY_BRUSH, brush(BS_SOLID, RGB(192, 192, 192)));
        AddStock(GRAY_BRUSH, brush(BS_SOLID, RGB(128, 128, 128)));
        AddStock(DKGRAY_BRUSH, brush(BS_SOLID, RGB(64, 64, 64)));
        AddStock(BLACK_BRUSH, brush(BS_SOLID, RGB(0, 0, 0)));
        AddStock(NULL_BRUSH, brush(BS_NULL, 0));
        AddStock(WHITE_PEN, pen(PS_SOLID, RGB(255, 255, 255)));
        AddStock(BLACK_PEN, pen(PS_SOLID, RGB(0, 0, 0)));
        AddStock(NULL_PEN, pen(PS_NULL, 0));
        LOGFONTA system{};
        system.lfHeight = 16;
        system.lfWidth = 0;  // as a metafile records the stock font when it is selected back
        system.lfWeight = FW_BOLD;
        system.lfCharSet = ANSI_CHARSET;
        system.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
        std::strcpy(system.lfFaceName, "System");
        AddStock(SYSTEM_FONT, std::make_shared<Font>(system, true));
        AddStock(DEFAULT_PALETTE, std::make_shared<Palette>(DefaultPaletteEntries(), true));
        AddStock(kStockBitmapIndex, std::make_shared<Bitmap>(1, 1, true, true));
    }

    // Each colour is packed red, green, blue from the high byte down: 0x800000 unpacks to red
    // 0x80, green 0, blue 0, flags 0.
    static std::vector<PALETTEENTRY> DefaultPaletteEntries() {
        static const uint32_t colours[20] = {
            0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080,
            0xc0c0c0, 0xc0dcc0, 0xa6caf0, 0xfffbf0, 0xa0a0a4, 0x808080, 0xff0000,
            0x00ff00, 0xffff00, 0x0000ff, 0xff00ff, 0x00ffff, 0xffffff};
        std::vector<PALETTEENTRY> entries;
        for (uint32_t c : colours)
            entries.push_back({BYTE(c >> 16), BYTE(c >> 8), BYTE(c), 0});
        return entries;
    }

    std::mutex mutex_;
    HandleMap<std::shared_ptr<Object>> objects_;
    uintptr_t next_ = kFirstHandle;
};

HandleTable &Table() {
    static HandleTable table;
    return table;
}

// DCs and all other object kinds keep separate live counts; only non-stock objects touch them.
std::atomic<long> &CounterFor(Kind kind) {
    return kind == Kind::DC ? platform::Live().deviceContexts : platform::Live().gdiObjects;
}

// Swaps a DC's selection and answers the handle it held before.
void *Swap(Selection &slot, const std::shared_ptr<Object> &object) {
    // The selection keeps a shared reference, so an object deleted while selected stays alive
    // until the DC selects something else.
    void *previous = slot.handle;
    slot.handle = object->handle;
    slot.object = object;
    return previous;
}

// Only memory DCs take bitmaps. Selecting the bitmap already held answers its handle and changes
// nothing. A non-stock bitmap claims its selected flag atomically, so it can be in one DC at a
// time and null answers a second DC; the stock bitmap may be in many. The outgoing bitmap's flag
// is cleared, which lets DeleteObject remove it again.
void *SelectBitmap(DeviceContext &dc, const std::shared_ptr<Bitmap> &bitmap) {
    if (dc.type != DeviceContext::Type::Memory) return nullptr;
    if (dc.bitmap.object.get() == bitmap.get()) return bitmap->handle;
    if (!bitmap->stock) {
        bool expected = false;
        if (!bitmap->selected.compare_exchange_strong(expected, true)) return nullptr;
    }
    auto *old = static_cast<Bitmap *>(dc.bitmap.object.get());
    if (old && !old->stock) old->selected = false;
    return Swap(dc.bitmap, bitmap);
}

// With no buffer the needed size is answered; otherwise the copy is cut to the buffer: a 16-byte
// record into a 10-byte buffer copies and answers 10.
int CopyOut(const void *record, int size, int bufferSize, void *out) {
    if (!out) return size;
    if (bufferSize <= 0) return 0;
    int n = bufferSize < size ? bufferSize : size;
    std::memcpy(out, record, size_t(n));
    return n;
}

}  // namespace

// Stock objects are never counted, so making the stock set leaves the live counts at zero.
Object::Object(Kind k, bool isStock) : kind(k), stock(isStock) {
    if (!stock) CounterFor(kind)++;
}

Object::~Object() {
    if (!stock) CounterFor(kind)--;
}

// At least one pixel is allocated, so a zero count still gives a block; the pixels start zeroed. A
// failed allocation throws bad_alloc, which the creation calls turn into a null handle.
PixelBlock::PixelBlock(size_t count)
    : pixels_(static_cast<uint32_t *>(std::calloc(std::max<size_t>(count, 1), sizeof(uint32_t)))) {
    if (!pixels_) throw std::bad_alloc();
}

void PixelBlock::Free::operator()(uint32_t *p) const { std::free(p); }

Bitmap::Bitmap(int w, int h, bool isMono, bool stockObject)
    : Object(Kind::Bitmap, stockObject), width(w), height(h), mono(isMono),
      pixels(size_t(w) * size_t(h)) {}

// Null when the table could not find a free handle.
void *AddHandle(const std::shared_ptr<Object> &object) { return Table().Add(object); }
// A null handle answers null without taking the lock.
std::shared_ptr<Object> FindHandle(const void *handle) {
    return handle ? Table().Find(handle) : nullptr;
}
// Stock objects are refused, so removing one answers null.
std::shared_ptr<Object> RemoveHandle(const void *handle) {
    return Table().RemoveIf(handle, [](const Object &o) { return !o.stock; });
}
bool CreationFails() { return platform::GdiObjectShouldFail(); }
std::shared_ptr<Object> StockObject(int index) { return Table().Stock(index); }
std::shared_ptr<Bitmap> StockBitmap() {
    return std::static_pointer_cast<Bitmap>(Table().Stock(kStockBitmapIndex));
}

// A style outside PS_SOLID to PS_NULL gives null, a negative width becomes 0, and the colour's top
// byte is dropped: 0x01FF0000 is kept as 0xFF0000.
std::shared_ptr<Pen> NewPen(int style, int width, COLORREF colour, Keeping keeping) {
    if (style < PS_SOLID || style > PS_NULL) return nullptr;
    return NewObject<Pen>(keeping, LOGPEN{UINT(style), {width < 0 ? 0 : width, 0}, colour & 0xFFFFFF});
}

std::shared_ptr<Brush> NewSolidBrush(COLORREF colour, Keeping keeping) {
    return NewObject<Brush>(keeping, LOGBRUSH{BS_SOLID, colour & 0xFFFFFF, 0});
}

// A recording DC records the selection before the swap; when recording refuses the object, the
// DC's selection is left as it was and null is answered. Bitmap selections go to SelectBitmap
// without a recording step.
HGDIOBJ SelectInto(DeviceContext &dc, const std::shared_ptr<Object> &object) {
    Selection *slot = nullptr;
    switch (object->kind) {
    case Kind::Pen: slot = &dc.pen; break;
    case Kind::Brush: slot = &dc.brush; break;
    case Kind::Font: slot = &dc.font; break;
    case Kind::Bitmap: return SelectBitmap(dc, std::static_pointer_cast<Bitmap>(object));
    default: return nullptr;  // palettes go through SelectPalette
    }
    if (dc.recorder && !dc.recorder->RecordSelect(*object)) return nullptr;
    return Swap(*slot, object);
}

}  // namespace qz::gdi

using namespace qz::gdi;

namespace {

// Makes the object kept in the handle table and answers its handle as a pointer.
template <class T, class... Args>
void *Create(Args &&...args) {
    return HandleOf<void *>(NewObject<T>(Keeping::InTable, std::forward<Args>(args)...));
}

// Bitmaps are limited to what a 32-bit DIB of the same size could address.
bool BitmapSizeAcceptable(int width, int height) {
    // The product is taken in 64 bits, so 65536 by 65536 is refused instead of overflowing int;
    // 2^27 pixels at four bytes each is 512 MiB.
    return width > 0 && height > 0 && int64_t(width) * height <= (int64_t(1) << 27);
}

}  // namespace

extern "C" {

// Index 32, the stock bitmap, is refused here, as is any index with no stock object.
HGDIOBJ GetStockObject(int object) {
    auto stock = StockObject(object);
    return stock && object != 32 ? stock->handle : nullptr;
}

// DCs answer by their type: memory and metafile DCs have object types of their own, every other DC
// type is OBJ_DC.
DWORD GetObjectType(HGDIOBJ handle) {
    auto object = FindHandle(handle);
    if (!object) return 0;
    switch (object->kind) {
    case Kind::Pen: return OBJ_PEN;
    case Kind::Brush: return OBJ_BRUSH;
    case Kind::Font: return OBJ_FONT;
    case Kind::Palette: return OBJ_PAL;
    case Kind::Bitmap: return OBJ_BITMAP;
    case Kind::Metafile: return OBJ_METAFILE;
    case Kind::DC:
        switch (static_cast<DeviceContext &>(*object).type) {
        case DeviceContext::Type::Memory: return OBJ_MEMDC;
        case DeviceContext::Type::Metafile: return OBJ_METADC;
        default: return OBJ_DC;
        }
    }
    return 0;
}

HPEN CreatePen(int style, int width, COLORREF color) { return HandleOf<HPEN>(NewPen(style, width, color)); }

HBRUSH CreateSolidBrush(COLORREF color) { return HandleOf<HBRUSH>(NewSolidBrush(color)); }

// Only one plane at 1 or 32 bits per pixel is taken; size, then the creation-failure check, are
// tried before anything is allocated.
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void *bits) {
    if (planes != 1 || (bitsPerPixel != 1 && bitsPerPixel != 32)) return nullptr;
    if (!BitmapSizeAcceptable(width, height)) return nullptr;
    if (CreationFails()) return nullptr;
    try {
        auto bitmap = std::make_shared<Bitmap>(width, height, bitsPerPixel == 1);
        if (bits) {
            // Device-dependent rows: padded to 16 bits, top row first.
            const auto *in = static_cast<const uint8_t *>(bits);
            // Row length rounded up to whole 16-bit words: width 10 at 1 bit gives (10+15)/16*2 =
            // 2 bytes; width 3 at 32 bits gives (96+15)/16*2 = 12.
            size_t stride = ((size_t(width) * bitsPerPixel + 15) / 16) * 2;
            for (int y = 0; y < height; ++y) {
                const uint8_t *row = in + stride * size_t(y);
                uint32_t *outRow = &bitmap->pixels[size_t(y) * size_t(width)];
                for (int x = 0; x < width; ++x) {
                    // At 1 bit the leftmost pixel is the byte's high bit and a set bit becomes
                    // 0xFFFFFF; at 32 bits byte 2 becomes the high byte, byte 0 the low one, and
                    // byte 3 is dropped.
                    if (bitsPerPixel == 1)
                        outRow[x] = (row[x / 8] & (0x80 >> (x % 8))) ? 0xFFFFFF : 0;
                    else
                        outRow[x] = (uint32_t(row[4 * x + 2]) << 16) |
                                    (uint32_t(row[4 * x + 1]) << 8) | row[4 * x];
                }
            }
        }
        return static_cast<HBITMAP>(AddHandle(bitmap));
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

// A negative size is refused, while a zero width or height gives a 1 by 1 monochrome bitmap
// whatever the DC is.
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height) {
    auto context = FindDC(dc);
    if (!context || width < 0 || height < 0) return nullptr;
    bool mono = CompatibleIsMono(*context);
    if (width == 0 || height == 0) width = height = 1, mono = true;
    if (!BitmapSizeAcceptable(width, height)) return nullptr;
    return static_cast<HBITMAP>(Create<Bitmap>(width, height, mono));
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ handle) {
    // Selecting is the commonest call of a drawing pass: both handles are
    // found under one taking of the table's lock.
    auto [context, object] = Table().FindPair(dc, handle);
    // The first handle must name a DC and the second something in the table; otherwise null, with
    // nothing selected.
    if (!context || context->kind != Kind::DC || !object) return nullptr;
    return SelectInto(static_cast<DeviceContext &>(*context), object);
}

BOOL DeleteObject(HGDIOBJ handle) {
    // Checked and removed under one taking of the table's lock. Deleting
    // a stock object does nothing and succeeds; DCs and metafiles have
    // calls of their own, and a bitmap stays while a DC holds it.
    bool stock = false;
    auto removed = Table().RemoveIf(handle, [&stock](const Object &o) {
        // The stock flag is caught inside the check, so a refused removal can tell a stock object,
        // which succeeds, from everything else, which fails.
        stock = o.stock;
        if (o.stock || o.kind == Kind::DC || o.kind == Kind::Metafile) return false;
        return !(o.kind == Kind::Bitmap && static_cast<const Bitmap &>(o).selected);
    });
    if (!removed) return stock ? TRUE : FALSE;
    // Runs after the handle has left the table and outside its lock, so each recording that
    // numbered the object writes its deletion and frees the slot; an object still selected in a DC
    // lives on through that DC's reference.
    MetafileRecorder::ForgetEverywhere(handle);
    return TRUE;
}

int GetObjectA(HGDIOBJ handle, int size, LPVOID out) {
    auto object = FindHandle(handle);
    if (!object) return 0;
    switch (object->kind) {
    case Kind::Pen: {
        const LOGPEN &log = static_cast<Pen &>(*object).log;
        return CopyOut(&log, sizeof log, size, out);
    }
    case Kind::Brush: {
        const LOGBRUSH &log = static_cast<Brush &>(*object).log;
        return CopyOut(&log, sizeof log, size, out);
    }
    case Kind::Font: {
        const LOGFONTA &log = static_cast<Font &>(*object).log;
        return CopyOut(&log, sizeof log, size, out);
    }
    case Kind::Palette: {
        // A palette describes itself by its entry count alone, as one 16-bit word.
        WORD count = WORD(static_cast<Palette &>(*object).entries.size());
        return CopyOut(&count, sizeof count, size, out);
    }
    case Kind::Bitmap: {
        const auto &b = static_cast<Bitmap &>(*object);
        BITMAP info{};
        info.bmWidth = b.width;
        info.bmHeight = b.height;
        info.bmBitsPixel = WORD(b.mono ? 1 : 32);
        info.bmPlanes = 1;
        // Row bytes are worked out with the same 16-bit padding CreateBitmap reads with: width 10
        // at 1 bit gives 2.
        info.bmWidthBytes = LONG(((int64_t(b.width) * info.bmBitsPixel + 15) / 16) * 2);
        return CopyOut(&info, sizeof info, size, out);
    }
    default: return 0;
    }
}

}  // extern "C"
