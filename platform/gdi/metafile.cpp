// Memory metafiles: recording, the metafile handle calls, and playback.
//
// A metafile is a 9-word header followed by records of (size in words as
// 32 bits, function number, parameters stored last argument first). A
// metafile DC gives every pen, brush, font and palette it meets a slot in
// its object table, the lowest free one, writing the object's creation
// record the first time and a selection by slot number each time; a stock
// object selected back is such an object too. Deleting an object that a
// recording holds writes a deletion record and frees the slot. The header
// counts the slots the table ever needed and the largest record.
//
// Playback trusts nothing in the bytes: every record's size is checked
// against what is left, every parameter against the record's size, every
// slot number against the table, so that damaged bytes are skipped or end
// the playback, never read beyond the buffer. Objects the playback creates
// are deleted when it ends, after the DC's own objects are selected back.
#include "platform/gdi/metafile.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstring>
#include <new>
#include <set>
#include <string>

#include "platform/gdi/dc_calls.h"

namespace qz::gdi {
namespace {

constexpr uint16_t kHeaderWords = 9;

// The open recordings. `open` counts them for a deletion that need not
// look: with none open (a metafile being played, a bitmap being drawn)
// there is nothing to tell. An object can be in a recording only after
// that recording was counted, and a deletion finds it gone from the handle
// table if it races the selection that would record it.
struct Registry {
    std::mutex mutex;
    std::set<MetafileRecorder *> recorders;
    std::atomic<size_t> open{0};
};

Registry &Recorders() {
    static Registry registry;
    return registry;
}

constexpr size_t kFontWords = 9 + LF_FACESIZE / 2;

std::array<uint16_t, kFontWords> FontParams(const LOGFONTA &f) {
    auto pair = [](BYTE a, BYTE b) { return uint16_t(a | (b << 8)); };
    std::array<uint16_t, kFontWords> p{W(f.lfHeight),
                                       W(f.lfWidth),
                                       W(f.lfEscapement),
                                       W(f.lfOrientation),
                                       W(f.lfWeight),
                                       pair(f.lfItalic, f.lfUnderline),
                                       pair(f.lfStrikeOut, f.lfCharSet),
                                       pair(f.lfOutPrecision, f.lfClipPrecision),
                                       pair(f.lfQuality, f.lfPitchAndFamily)};
    char face[LF_FACESIZE] = {};
    std::memcpy(face, f.lfFaceName, LF_FACESIZE - 1);
    for (int i = 0; i < LF_FACESIZE; i += 2) p[9 + size_t(i) / 2] = pair(BYTE(face[i]), BYTE(face[i + 1]));
    return p;
}

// Writes words little-endian, as a metafile holds them: on a little-endian
// machine that is a copy of their bytes.
void PutWords(uint8_t *out, const uint16_t *words, size_t count) {
    if constexpr (std::endian::native == std::endian::little) {
        if (count) std::memcpy(out, words, 2 * count);
    } else {
        for (size_t i = 0; i < count; ++i) {
            out[2 * i] = uint8_t(words[i] & 0xFF);
            out[2 * i + 1] = uint8_t(words[i] >> 8);
        }
    }
}

}  // namespace

// Records are written as the file holds them, little-endian words after
// room for the header, into one block that grows in place, so that
// finishing fills in the header and hands the bytes over as they are.
MetafileRecorder::MetafileRecorder() {
    bytes_.Extend(size_t(kHeaderWords) * 2);
    std::lock_guard guard(Recorders().mutex);
    Recorders().recorders.insert(this);
    Recorders().open.fetch_add(1);
}

MetafileRecorder::~MetafileRecorder() {
    std::lock_guard guard(Recorders().mutex);
    Recorders().recorders.erase(this);
    Recorders().open.fetch_sub(1);
}

void MetafileRecorder::Append(uint16_t function, const uint16_t *params, size_t count) {
    const uint32_t size = uint32_t(3 + count);
    uint8_t *out = bytes_.Extend(2 * size_t(size));
    const uint16_t head[3] = {Low(size), High(size), function};
    PutWords(out, head, 3);
    PutWords(out + 6, params, count);
    largestRecord_ = std::max(largestRecord_, size);
}

void MetafileRecorder::Record(uint16_t function, std::initializer_list<uint16_t> params) {
    std::lock_guard guard(mutex_);
    Append(function, params.begin(), params.size());
}

void MetafileRecorder::Record(uint16_t function, std::span<const uint16_t> params) {
    std::lock_guard guard(mutex_);
    Append(function, params.data(), params.size());
}

int MetafileRecorder::SlotOf(const void *handle) const {
    const int *slot = slotOf_.Find(reinterpret_cast<uintptr_t>(handle));
    return slot ? *slot : -1;
}

int MetafileRecorder::RecordCreation(const Object &object) {
    // Pens, brushes and fonts fit in a fixed record; a palette's grows with it.
    std::array<uint16_t, kFontWords> fixed{};
    std::vector<uint16_t> grown;
    std::span<const uint16_t> p;
    uint16_t function;
    switch (object.kind) {
    case Kind::Pen: {
        const LOGPEN &l = static_cast<const Pen &>(object).log;
        function = META_CREATEPENINDIRECT;
        fixed = {uint16_t(l.lopnStyle), W(l.lopnWidth.x), W(l.lopnWidth.y), Low(l.lopnColor),
                 High(l.lopnColor)};
        p = std::span(fixed).first(5);
        break;
    }
    case Kind::Brush: {
        const LOGBRUSH &l = static_cast<const Brush &>(object).log;
        function = META_CREATEBRUSHINDIRECT;
        fixed = {uint16_t(l.lbStyle), Low(l.lbColor), High(l.lbColor), uint16_t(l.lbHatch)};
        p = std::span(fixed).first(4);
        break;
    }
    case Kind::Font:
        function = META_CREATEFONTINDIRECT;
        fixed = FontParams(static_cast<const Font &>(object).log);
        p = fixed;
        break;
    case Kind::Palette: {
        const auto &entries = static_cast<const Palette &>(object).entries;
        function = META_CREATEPALETTE;
        grown = {0x300, uint16_t(entries.size())};
        for (const PALETTEENTRY &e : entries) {
            grown.push_back(uint16_t(e.peRed | (e.peGreen << 8)));
            grown.push_back(uint16_t(e.peBlue | (e.peFlags << 8)));
        }
        p = grown;
        break;
    }
    default: return -1;
    }
    int slot = slots_.Take();
    if (slot < 0) return -1;
    slotOf_.Insert(reinterpret_cast<uintptr_t>(object.handle), slot);
    Append(function, p.data(), p.size());
    return slot;
}

bool MetafileRecorder::RecordSelect(const Object &object) {
    if (object.kind == Kind::Palette && static_cast<const Palette &>(object).entries.size() > 0x3FFF)
        return false;  // beyond what one record can hold
    std::lock_guard guard(mutex_);
    int slot = SlotOf(object.handle);
    if (slot < 0) slot = RecordCreation(object);
    if (slot < 0) return false;
    uint16_t index = uint16_t(slot);
    Append(object.kind == Kind::Palette ? META_SELECTPALETTE : META_SELECTOBJECT, &index, 1);
    return true;
}

PageBlock MetafileRecorder::Finish() {
    std::lock_guard guard(mutex_);
    Append(META_EOF, nullptr, 0);
    const uint32_t total = uint32_t(bytes_.size() / 2);
    const uint16_t header[kHeaderWords] = {1, kHeaderWords, 0x300, Low(total), High(total),
                                           uint16_t(slots_.HighWater()), Low(largestRecord_),
                                           High(largestRecord_), 0};
    PutWords(bytes_.data(), header, kHeaderWords);
    return std::move(bytes_);
}

void MetafileRecorder::ForgetEverywhere(const void *handle) {
    if (Recorders().open.load() == 0) return;
    std::lock_guard registryGuard(Recorders().mutex);
    for (MetafileRecorder *r : Recorders().recorders) {
        std::lock_guard guard(r->mutex_);
        int slot = r->SlotOf(handle);
        if (slot < 0) continue;
        uint16_t index = uint16_t(slot);
        r->Append(META_DELETEOBJECT, &index, 1);
        int unused;
        r->slotOf_.Erase(reinterpret_cast<uintptr_t>(handle), &unused);
        r->slots_.Release(size_t(slot));
    }
}

namespace {

// One playback: the bytes, the DC, and the object table. The DC is found
// once, and the drawing, text and selection records are played through
// the calls on a found DC; the few records that set the DC's state go
// through the Win32 calls. The pens, brushes and fonts of a playback onto
// a DC that draws are kept by the player alone; a recording DC numbers
// the objects it meets by their handles, so for one of those they are
// kept in the handle table.
class Player {
public:
    Player(HDC dc, std::shared_ptr<DeviceContext> found, std::span<const uint8_t> bytes)
        : dc_(dc), target_(std::move(found)), bytes_(bytes),
          keeping_(target_.Recorder() ? Keeping::InTable : Keeping::ByMaker) {}

    bool Play() {
        size_t total = bytes_.size() / 2;
        if (total < kHeaderWords) return false;
        size_t headerWords = Word(1);
        if (headerWords < kHeaderWords || headerWords > total) return false;
        const DeviceContext &dc = *target_.dc;
        HGDIOBJ pen = dc.pen.handle, brush = dc.brush.handle, font = dc.font.handle;
        HPALETTE palette = static_cast<HPALETTE>(dc.palette.handle);
        for (size_t at = headerWords; at + 3 <= total;) {
            uint32_t size = uint32_t(Word(at)) | (uint32_t(Word(at + 1)) << 16);
            uint16_t function = Word(at + 2);
            if (size < 3 || size > total - at || function == META_EOF) break;
            at_ = at + 3;
            count_ = size - 3;
            PlayRecord(function);
            at += size;
        }
        Restore(pen, brush, font, palette);
        for (const Slot &s : table_) Discard(s.object);
        return true;
    }

private:
    struct Slot {
        bool used = false;
        std::shared_ptr<Object> object;  // null when it could not be made
    };

    uint16_t Word(size_t i) const { return uint16_t(bytes_[2 * i] | (bytes_[2 * i + 1] << 8)); }
    // Parameter i of the current record, as a signed 16-bit value.
    int P(size_t i) const { return int16_t(Word(at_ + i)); }
    uint16_t U(size_t i) const { return Word(at_ + i); }
    COLORREF Colour(size_t i) const { return U(i) | (DWORD(U(i + 1)) << 16); }
    bool Has(size_t n) const { return count_ >= n; }

    // The object in the slot that parameter i names, or null.
    const std::shared_ptr<Object> *SlotObject(size_t i) const {
        size_t index = U(i);
        return index < table_.size() && table_[index].object ? &table_[index].object : nullptr;
    }

    // Takes an object the playback made out of the handle table; one kept
    // by the player alone ends with its last reference.
    static void Discard(const std::shared_ptr<Object> &object) {
        if (object && object->handle) DeleteObject(object->handle);
    }

    // A creation takes its slot even when the object could not be made, so
    // that the slot numbers of the records that follow still match.
    void Store(std::shared_ptr<Object> object) {
        int slot = slots_.Take();
        if (slot < 0) {
            Discard(object);
            return;
        }
        if (size_t(slot) >= table_.size()) table_.resize(size_t(slot) + 1);
        table_[size_t(slot)] = Slot{true, std::move(object)};
    }

    // Selects the DC's own objects back by their handles, as a caller
    // could; objects deleted meanwhile stay out.
    void Restore(HGDIOBJ pen, HGDIOBJ brush, HGDIOBJ font, HPALETTE palette) {
        const DeviceContext &dc = *target_.dc;
        bool penChanged = dc.pen.handle != pen, brushChanged = dc.brush.handle != brush;
        bool fontChanged = dc.font.handle != font, paletteChanged = dc.palette.handle != palette;
        if (penChanged) SelectObject(dc_, pen);
        if (brushChanged) SelectObject(dc_, brush);
        if (fontChanged) SelectObject(dc_, font);
        if (paletteChanged) SelectPalette(dc_, palette, FALSE);
    }

    // The record's points, in a buffer kept for the whole playback so that
    // polylines do not each take a heap block; empty when it holds none.
    const std::vector<POINT> &Points() {
        points_.clear();
        if (!Has(1) || P(0) < 0 || !Has(1 + 2 * size_t(P(0)))) return points_;
        for (int i = 0; i < P(0); ++i) points_.push_back({P(1 + 2 * size_t(i)), P(2 + 2 * size_t(i))});
        return points_;
    }

    // A record's characters are its words' bytes in order, as the words
    // are stored little-endian: they are read in place. The caller has
    // checked that the record holds them.
    const char *Chars(size_t from) const {
        return reinterpret_cast<const char *>(bytes_.data() + 2 * (at_ + from));
    }

    void CreateFont() {
        if (!Has(9)) return;
        LOGFONTA f{};
        f.lfHeight = P(0);
        f.lfWidth = P(1);
        f.lfEscapement = P(2);
        f.lfOrientation = P(3);
        f.lfWeight = P(4);
        f.lfItalic = BYTE(U(5));
        f.lfUnderline = BYTE(U(5) >> 8);
        f.lfStrikeOut = BYTE(U(6));
        f.lfCharSet = BYTE(U(6) >> 8);
        f.lfOutPrecision = BYTE(U(7));
        f.lfClipPrecision = BYTE(U(7) >> 8);
        f.lfQuality = BYTE(U(8));
        f.lfPitchAndFamily = BYTE(U(8) >> 8);
        const size_t faceBytes = std::min<size_t>(count_ - 9, 16) * 2;
        const char *face = Chars(9);
        const size_t faceLength = size_t(std::find(face, face + faceBytes, '\0') - face);
        std::memcpy(f.lfFaceName, face, std::min<size_t>(faceLength, LF_FACESIZE - 1));
        Store(NewFont(f, keeping_));
    }

    void CreatePaletteRecord() {
        if (!Has(2)) return;
        size_t n = std::min<size_t>(U(1), (count_ - 2) / 2);
        std::vector<uint8_t> storage(sizeof(LOGPALETTE) + n * sizeof(PALETTEENTRY));
        auto *log = reinterpret_cast<LOGPALETTE *>(storage.data());
        log->palVersion = 0x300;
        log->palNumEntries = WORD(n);
        for (size_t i = 0; i < n; ++i) {
            uint16_t a = U(2 + 2 * i), b = U(3 + 2 * i);
            log->palPalEntry[i] = {BYTE(a), BYTE(a >> 8), BYTE(b), BYTE(b >> 8)};
        }
        Store(NewPalette(*log));
    }

    void PlayText(bool extended) {
        if (!extended) {
            if (!Has(1) || P(0) < 0) return;
            int n = P(0);
            size_t words = (size_t(n) + 1) / 2;
            if (!Has(1 + words + 2)) return;
            TextOutOn(*target_.dc, P(2 + words), P(1 + words), Chars(1), n);
            return;
        }
        if (!Has(4) || P(2) < 0) return;
        int n = P(2);
        size_t from = 4 + ((U(3) & (ETO_OPAQUE | ETO_CLIPPED)) ? 4 : 0);
        if (!Has(from + (size_t(n) + 1) / 2)) return;
        TextOutOn(*target_.dc, P(1), P(0), Chars(from), n);
    }

    void PlayRecord(uint16_t function) {
        switch (function) {
        case META_SETBKMODE: if (Has(1)) SetBkMode(dc_, P(0)); break;
        case META_SETMAPMODE: if (Has(1)) SetMapMode(dc_, P(0)); break;
        case META_SETSTRETCHBLTMODE: if (Has(1)) SetStretchBltMode(dc_, P(0)); break;
        case META_SETTEXTALIGN:
            if (Has(1)) SetTextAlign(dc_, U(0) | (Has(2) ? UINT(U(1)) << 16 : 0));
            break;
        case META_SETBKCOLOR: if (Has(2)) SetBkColor(dc_, Colour(0)); break;
        case META_SETTEXTCOLOR: if (Has(2)) SetTextColor(dc_, Colour(0)); break;
        case META_SETWINDOWORG: if (Has(2)) SetWindowOrgEx(dc_, P(1), P(0), nullptr); break;
        case META_SETWINDOWEXT: if (Has(2)) SetWindowExtEx(dc_, P(1), P(0), nullptr); break;
        case META_SETVIEWPORTORG: if (Has(2)) SetViewportOrgEx(dc_, P(1), P(0), nullptr); break;
        case META_SETVIEWPORTEXT: if (Has(2)) SetViewportExtEx(dc_, P(1), P(0), nullptr); break;
        case META_MOVETO: if (Has(2)) MoveToOn(target_, P(1), P(0), nullptr); break;
        case META_LINETO: if (Has(2)) LineToOn(target_, P(1), P(0)); break;
        case META_POLYLINE:
        case META_POLYGON: {
            const std::vector<POINT> &points = Points();
            if (points.empty()) break;
            if (function == META_POLYLINE)
                PolylineOn(target_, points.data(), int(points.size()));
            else
                PolygonOn(target_, points.data(), int(points.size()));
            break;
        }
        case META_ELLIPSE: if (Has(4)) EllipseOn(target_, P(3), P(2), P(1), P(0)); break;
        case META_RECTANGLE: if (Has(4)) RectangleOn(target_, P(3), P(2), P(1), P(0)); break;
        case META_ARC:
            if (Has(8)) ArcOn(target_, P(7), P(6), P(5), P(4), P(3), P(2), P(1), P(0));
            break;
        case META_SETPIXEL: if (Has(4)) SetPixelOn(target_, P(3), P(2), Colour(0)); break;
        case META_PATBLT:
            if (Has(6)) PatBltOn(target_, P(5), P(4), P(3), P(2), Colour(0));
            break;
        case META_TEXTOUT: PlayText(false); break;
        case META_EXTTEXTOUT: PlayText(true); break;
        case META_CREATEPENINDIRECT:
            if (Has(5)) Store(NewPen(P(0) & 0xF, P(1), Colour(3), keeping_));
            break;
        case META_CREATEBRUSHINDIRECT:
            if (!Has(4)) break;
            if (U(0) == BS_NULL)
                Store(StockObject(NULL_BRUSH));
            else
                Store(NewSolidBrush(Colour(1), keeping_));
            break;
        case META_CREATEFONTINDIRECT: CreateFont(); break;
        case META_CREATEPALETTE: CreatePaletteRecord(); break;
        case META_SELECTOBJECT:
            if (const std::shared_ptr<Object> *object = Has(1) ? SlotObject(0) : nullptr)
                SelectInto(*target_.dc, *object);
            break;
        case META_SELECTPALETTE:
            if (const std::shared_ptr<Object> *object = Has(1) ? SlotObject(0) : nullptr)
                SelectPalette(dc_, static_cast<HPALETTE>((*object)->handle), FALSE);
            break;
        case META_REALIZEPALETTE: RealizePalette(dc_); break;
        case META_DELETEOBJECT:
            if (Has(1) && U(0) < table_.size() && table_[U(0)].used) {
                Slot &s = table_[U(0)];
                Discard(s.object);
                s = Slot{};
                slots_.Release(U(0));
            }
            break;
        default: break;  // records this module does not draw are passed over
        }
    }

    HDC dc_;
    DrawTarget target_;
    std::span<const uint8_t> bytes_;
    Keeping keeping_;
    std::vector<Slot> table_;
    SlotTable slots_;
    std::vector<POINT> points_;
    size_t at_ = 0;
    size_t count_ = 0;
};

HMETAFILE NewMetafile(PageBlock bytes) {
    if (CreationFails()) return nullptr;
    try {
        return static_cast<HMETAFILE>(AddHandle(std::make_shared<Metafile>(std::move(bytes))));
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

}  // namespace
}  // namespace qz::gdi

using namespace qz::gdi;

extern "C" {

HDC CreateMetaFileA(LPCSTR file) {
    if (file) return nullptr;  // only memory metafiles are made here
    if (CreationFails()) return nullptr;
    try {
        return static_cast<HDC>(AddHandle(std::make_shared<DeviceContext>(DeviceContext::Type::Metafile)));
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

HMETAFILE CloseMetaFile(HDC dc) {
    auto context = FindDC(dc);
    if (!context || context->type != DeviceContext::Type::Metafile) return nullptr;
    PageBlock bytes;
    try {
        bytes = context->recorder->Finish();
    } catch (const std::bad_alloc &) {
        RemoveHandle(dc);
        return nullptr;
    }
    RemoveHandle(dc);
    return NewMetafile(std::move(bytes));
}

BOOL DeleteMetaFile(HMETAFILE metafile) {
    if (!Find<Metafile>(metafile, Kind::Metafile)) return FALSE;
    RemoveHandle(metafile);
    return TRUE;
}

BOOL PlayMetaFile(HDC dc, HMETAFILE metafile) {
    auto mf = Find<Metafile>(metafile, Kind::Metafile);
    auto context = FindDC(dc);
    if (!mf || !context) return FALSE;
    try {
        return Player(dc, std::move(context), mf->bytes.bytes()).Play() ? TRUE : FALSE;
    } catch (const std::bad_alloc &) {
        return FALSE;
    }
}

UINT GetMetaFileBitsEx(HMETAFILE metafile, UINT size, LPVOID out) {
    auto mf = Find<Metafile>(metafile, Kind::Metafile);
    if (!mf) return 0;
    UINT n = UINT(mf->bytes.size());
    if (!out) return n;
    n = std::min(n, size);
    std::memcpy(out, mf->bytes.data(), n);
    return n;
}

HMETAFILE SetMetaFileBitsEx(UINT size, const BYTE *data) {
    if (!data || size < sizeof(METAHEADER)) return nullptr;
    METAHEADER header;
    std::memcpy(&header, data, sizeof header);
    if ((header.mtType != 1 && header.mtType != 2) || header.mtHeaderSize != kHeaderWords)
        return nullptr;
    try {
        return NewMetafile(PageBlock(std::span<const uint8_t>(data, size)));
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

}  // extern "C"
