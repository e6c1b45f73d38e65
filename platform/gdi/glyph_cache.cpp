// Rendered glyphs kept for reuse by text playback; see glyph_cache.h.
#include "platform/gdi/glyph_cache.h"

#include <cstdint>
#include <cstring>

#include FT_FONT_FORMATS_H
#include FT_TRUETYPE_TABLES_H

namespace qz::gdi {

// Characters 0x80 to 0x9F are looked up in the table; every other byte is returned unchanged as
// the code point of the same value.
FT_ULong CodePoint(unsigned char c) {
    // The windows-1252 characters that differ from Latin-1.
    static const uint16_t high[32] = {
        0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x8D,   0x017D, 0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
    return c >= 0x80 && c < 0xA0 ? high[c - 0x80] : c;
}

namespace {

// A mono bitmap copied row by row, top to bottom whichever way FreeType's
// pitch runs; empty for any other kind of bitmap.
Glyph CopiedBitmap(const FT_Bitmap &bitmap, int left, int top) {
    Glyph glyph;
    // A non-mono bitmap or one with no rows or columns gives the empty glyph, which draws nothing.
    if (bitmap.pixel_mode != FT_PIXEL_MODE_MONO || bitmap.rows == 0 || bitmap.width == 0) return glyph;
    // Bytes per row are the width rounded up to whole bytes; for example, a width of 10 gives (10
    // + 7) / 8 = 2. Only these bytes are copied from each row, so the kept bits are packed with
    // pitch equal to rowBytes.
    const size_t rowBytes = (size_t(bitmap.width) + 7) / 8;
    glyph.left = left;
    glyph.top = top;
    glyph.rows = int(bitmap.rows);
    glyph.columns = int(bitmap.width);
    glyph.pitch = int(rowBytes);
    glyph.bits.resize(rowBytes * bitmap.rows);
    for (unsigned r = 0; r < bitmap.rows; ++r)
        std::memcpy(glyph.bits.data() + r * rowBytes, bitmap.buffer + ptrdiff_t(r) * bitmap.pitch, rowBytes);
    return glyph;
}

// Estimates the memory a kept outline uses: the glyph record, plus a vector and a tag byte per
// point and a short per contour.
size_t OutlineBytes(FT_Glyph glyph) {
    const FT_Outline &o = reinterpret_cast<FT_OutlineGlyph>(glyph)->outline;
    return sizeof(FT_OutlineGlyphRec) + size_t(o.n_points) * (sizeof(FT_Vector) + 1) +
           size_t(o.n_contours) * sizeof(short);
}

}  // namespace

Glyph RenderGlyph(const GlyphSetKey &key, unsigned char c) {
    FT_Matrix matrix = key.matrix;
    FT_Set_Transform(key.face, key.transformed ? &matrix : nullptr, nullptr);
    const bool rendered = FT_Load_Char(key.face, CodePoint(c), key.loadFlags) == 0 &&
                          FT_Render_Glyph(key.face->glyph, FT_RENDER_MODE_MONO) == 0;
    FT_Set_Transform(key.face, nullptr, nullptr);
    if (!rendered) return Glyph{};
    const FT_GlyphSlot slot = key.face->glyph;
    return CopiedBitmap(slot->bitmap, slot->bitmap_left, slot->bitmap_top);
}

Glyph RenderOutline(FT_Glyph outline, const FT_Matrix &matrix) {
    FT_Glyph copy = nullptr;
    // The kept outline stays upright in its set; only the copy is transformed and rasterised.
    if (FT_Glyph_Copy(outline, &copy) != 0) return Glyph{};
    FT_Matrix turn = matrix;
    Glyph glyph;
    // With destroy set to 1, FT_Glyph_To_Bitmap replaces copy with a bitmap glyph and frees the
    // outline copy. FT_Done_Glyph then frees whichever glyph copy holds.
    if (FT_Glyph_Transform(copy, &turn, nullptr) == 0 &&
        FT_Glyph_To_Bitmap(&copy, FT_RENDER_MODE_MONO, nullptr, 1) == 0 && copy->format == FT_GLYPH_FORMAT_BITMAP) {
        const auto *bitmap = reinterpret_cast<FT_BitmapGlyph>(copy);
        glyph = CopiedBitmap(bitmap->bitmap, bitmap->left, bitmap->top);
    }
    FT_Done_Glyph(copy);
    return glyph;
}

OutlineSet::~OutlineSet() {
    for (Outline &o : outlines_)
        if (o.glyph) FT_Done_Glyph(o.glyph);
}

// Unhinted glyphs do not depend on the turn. Forced autohinting, tricky fonts, the light target
// and non-SFNT faces are refused. Otherwise only TrueType faces that carry bytecode instructions
// qualify.
bool OutlineSet::ServesTurnedGlyphs(FT_Face face, FT_Int32 loadFlags) {
    if (loadFlags & FT_LOAD_NO_HINTING) return true;
    if ((loadFlags & FT_LOAD_FORCE_AUTOHINT) || FT_IS_TRICKY(face) ||
        FT_LOAD_TARGET_MODE(loadFlags) == FT_RENDER_MODE_LIGHT || !FT_IS_SFNT(face))
        return false;
    const char *format = FT_Get_Font_Format(face);
    const auto *maxp = static_cast<const TT_MaxProfile *>(FT_Get_Sfnt_Table(face, FT_SFNT_MAXP));
    return format && std::strcmp(format, "TrueType") == 0 && maxp && maxp->maxSizeOfInstructions > 0;
}

const OutlineSet::Outline &OutlineSet::Of(unsigned char c) {
    Outline &o = outlines_[c];
    if (o.loaded) return o;
    // Marked loaded before any attempt, so a character that fails keeps a null glyph and is not
    // tried again.
    o.loaded = true;
    if (!sizer_(face_, em_)) return o;
    FT_Set_Transform(face_, nullptr, nullptr);
    if (FT_Load_Char(face_, CodePoint(c), loadFlags_) != 0) return o;
    FT_Glyph glyph = nullptr;
    if (FT_Get_Glyph(face_->glyph, &glyph) != 0) return o;
    // Any glyph that is not an outline is freed rather than kept.
    if (glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
        FT_Done_Glyph(glyph);
        return o;
    }
    o.glyph = glyph;
    o.advance = face_->glyph->advance;
    *keptBytes_ += OutlineBytes(glyph);
    return o;
}

GlyphSet::Entry &GlyphSet::EntryOf(unsigned char c) {
    if (slots_[c] == kNoSlot) {
        entries_.emplace_back();
        *keptBytes_ += sizeof(Entry);
        // At most 256 entries exist, so an index always fits below kNoSlot.
        slots_[c] = uint16_t(entries_.size() - 1);
    }
    return entries_[slots_[c]];
}

const Glyph &GlyphSet::Rendered(unsigned char c) {
    Entry &entry = EntryOf(c);
    if (entry.glyph) return *entry.glyph;
    Glyph glyph = Render(c);
    // An oversize glyph never fills entry.glyph, so it is rendered again at each use, and the next
    // oversize render overwrites it. For example, a 400 by 400 glyph has 50 bytes per row, giving
    // 20000 bytes, which exceeds 16384.
    if (glyph.bits.size() > GlyphCache::kLargestKeptGlyph) {
        scratch_ = std::move(glyph);
        return scratch_;
    }
    *keptBytes_ += glyph.bits.size() + sizeof(Glyph);
    entry.glyph = std::make_unique<Glyph>(std::move(glyph));
    return *entry.glyph;
}

// A transformed glyph comes from its upright outline where the set has
// outlines and the character has one; otherwise it is loaded whole.
Glyph GlyphSet::Render(unsigned char c) {
    if (outlines_) {
        const OutlineSet::Outline &upright = outlines_->Of(c);
        if (upright.glyph) return RenderOutline(upright.glyph, key_.matrix);
    }
    return SizeFace() ? RenderGlyph(key_, c) : Glyph{};
}

int GlyphSet::Measured(unsigned char c) {
    Entry &entry = EntryOf(c);
    if (entry.advance >= 0) return entry.advance;
    int advance = 0;
    const OutlineSet::Outline *upright = outlines_ ? &outlines_->Of(c) : nullptr;
    if (upright && upright->glyph) {
        // As FreeType turns a loaded glyph's advance, in 26.6.
        FT_Vector turned = upright->advance;
        FT_Vector_Transform(&turned, &key_.matrix);
        // Rounds up: 640 in 26.6 becomes 10 pixels, and 641 becomes 11.
        advance = int((turned.x + 63) >> 6);
    } else if (SizeFace()) {
        FT_Matrix matrix = key_.matrix;
        FT_Set_Transform(key_.face, key_.transformed ? &matrix : nullptr, nullptr);
        if (FT_Load_Char(key_.face, CodePoint(c), key_.loadFlags) == 0)
            advance = int((key_.face->glyph->advance.x + (key_.transformed ? 63 : 32)) >> 6);
        FT_Set_Transform(key_.face, nullptr, nullptr);
    }
    entry.advance = advance;
    return advance;
}

void GlyphCache::Trim() {
    // Nothing is dropped until the total passes 8 MiB. At that point every set and outline goes
    // together, and the generation tells holders that their sets are gone.
    if (keptBytes_ <= kMostKeptBytes) return;
    sets_.clear();
    outlines_.clear();
    keptBytes_ = 0;
    ++generation_;
}

// The outlines a transformed set's glyphs are made from, or null.
OutlineSet *GlyphCache::OutlinesFor(const GlyphSetKey &key) {
    // The outline key leaves out the matrix, so every angle of one face, size and set of flags
    // shares one OutlineSet.
    if (!key.transformed || !OutlineSet::ServesTurnedGlyphs(key.face, key.loadFlags)) return nullptr;
    auto &outlines = outlines_[{key.face, key.em, key.loadFlags}];
    if (!outlines) {
        outlines = std::make_unique<OutlineSet>(key.face, key.em, key.loadFlags, sizer_, keptBytes_);
        keptBytes_ += sizeof(OutlineSet);
    }
    return outlines.get();
}

GlyphSet &GlyphCache::Set(const GlyphSetKey &key) {
    auto &set = sets_[key];
    if (!set) {
        set = std::make_unique<GlyphSet>(key, sizer_, OutlinesFor(key), keptBytes_);
        // The set's own size is counted alongside the bitmaps and entries it will add.
        keptBytes_ += sizeof(GlyphSet);
    }
    return *set;
}

}  // namespace qz::gdi
