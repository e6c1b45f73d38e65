// The graphics module's objects and their handle table.
//
// Every pen, brush, font, palette, bitmap, metafile and DC is a reference-
// counted object named by a handle. The table that maps handles to objects
// is guarded by one mutex; callers copy the shared pointer out and work on
// the object without the lock, so DCs used by different threads do not
// wait for each other. An object deleted while a DC still holds it stays
// alive until the DC lets go, as GDI defers such deletions; the live-object
// counters follow the objects themselves, not their handles.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "platform/gdi/page_block.h"
#include "platform/win32.h"

namespace qz::gdi {

enum class Kind { Pen, Brush, Font, Palette, Bitmap, Metafile, DC };

class MetafileRecorder;
struct FontFace;

struct Object {
    Object(Kind kind, bool stock);
    virtual ~Object();
    Object(const Object &) = delete;
    Object &operator=(const Object &) = delete;

    const Kind kind;
    const bool stock;
    void *handle = nullptr;  // set when the object enters the table
};

struct Pen : Object {
    explicit Pen(const LOGPEN &l, bool stockObject = false) : Object(Kind::Pen, stockObject), log(l) {}
    LOGPEN log;
};

struct Brush : Object {
    explicit Brush(const LOGBRUSH &l, bool stockObject = false)
        : Object(Kind::Brush, stockObject), log(l) {}
    LOGBRUSH log;
};

struct Font : Object {
    explicit Font(const LOGFONTA &l, bool stockObject = false)
        : Object(Kind::Font, stockObject), log(l) {}
    LOGFONTA log;
};

struct Palette : Object {
    explicit Palette(std::vector<PALETTEENTRY> e, bool stockObject = false)
        : Object(Kind::Palette, stockObject), entries(std::move(e)) {}
    std::vector<PALETTEENTRY> entries;
};

// A bitmap's pixels, zero (black) from the start. The block comes from
// calloc, which hands out a large block as fresh pages of the system's,
// already zero and not touched until drawn on: a bitmap made only to set a
// DC's format, or one painted over at once, costs no clearing pass. Throws
// std::bad_alloc when memory runs out, as a vector would.
class PixelBlock {
public:
    explicit PixelBlock(size_t count);
    uint32_t *data() { return pixels_.get(); }
    const uint32_t *data() const { return pixels_.get(); }
    uint32_t &operator[](size_t i) { return pixels_[i]; }
    const uint32_t &operator[](size_t i) const { return pixels_[i]; }

private:
    struct Free {
        void operator()(uint32_t *p) const;
    };
    std::unique_ptr<uint32_t[], Free> pixels_;
};

// Pixels are kept as 0x00RRGGBB words whatever the format; a monochrome
// bitmap holds only black and white, quantised as pixels are written.
struct Bitmap : Object {
    Bitmap(int w, int h, bool isMono, bool stockObject = false);
    int width;
    int height;
    bool mono;
    PixelBlock pixels;
    std::atomic<bool> selected{false};  // a bitmap lives in one memory DC at a time
};

struct Metafile : Object {
    explicit Metafile(PageBlock b) : Object(Kind::Metafile, false), bytes(std::move(b)) {}
    PageBlock bytes;
};

// Adds the object to the table; null when the table cannot take it.
void *AddHandle(const std::shared_ptr<Object> &object);
std::shared_ptr<Object> FindHandle(const void *handle);
template <class T>
std::shared_ptr<T> Find(const void *handle, Kind kind) {
    auto object = FindHandle(handle);
    if (!object || object->kind != kind) return nullptr;
    return std::static_pointer_cast<T>(std::move(object));
}
// Removes a handle; the object lives on while others hold it.
std::shared_ptr<Object> RemoveHandle(const void *handle);

// Creation of counted objects goes through here so that fault injection
// reaches every one of them.
bool CreationFails();

// Where a made object is kept: in the handle table, as the creation calls
// keep theirs, or by its maker alone, without a handle. A metafile played
// onto a DC that draws makes objects that only the player selects and
// that end with the playback, so they stay out of the table.
enum class Keeping { InTable, ByMaker };

// Makes an object; null when the creation fails (an injected fault, memory
// running out, or a table that cannot take it).
template <class T, class... Args>
std::shared_ptr<T> NewObject(Keeping keeping, Args &&...args) {
    if (CreationFails()) return nullptr;
    try {
        auto object = std::make_shared<T>(std::forward<Args>(args)...);
        return keeping == Keeping::ByMaker || AddHandle(object) ? object : nullptr;
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

// The handle a creation call answers for an object it made; null when the
// object was not made.
template <class Handle, class T>
Handle HandleOf(const std::shared_ptr<T> &object) {
    return object ? static_cast<Handle>(object->handle) : nullptr;
}

std::shared_ptr<Object> StockObject(int index);
std::shared_ptr<Bitmap> StockBitmap();  // the 1 x 1 monochrome bitmap of a new memory DC

// Whole-colour helpers shared by the raster, DIB and palette code.
inline uint32_t ToPixel(COLORREF c) {
    return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
}
inline COLORREF ToColorRef(uint32_t p) {
    return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}
inline uint32_t ColourDistance(uint32_t a, uint32_t b) {
    int dr = int((a >> 16) & 0xFF) - int((b >> 16) & 0xFF);
    int dg = int((a >> 8) & 0xFF) - int((b >> 8) & 0xFF);
    int db = int(a & 0xFF) - int(b & 0xFF);
    return uint32_t(dr * dr + dg * dg + db * db);
}
inline uint32_t ToMono(uint32_t p) {
    return ColourDistance(p, 0) <= ColourDistance(p, 0xFFFFFF) ? 0 : 0xFFFFFF;
}

}  // namespace qz::gdi
