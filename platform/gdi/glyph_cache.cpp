// Rendered glyphs kept for reuse by text playback; see glyph_cache.h.
#include "platform/gdi/glyph_cache.h"

#include <cstdint>
#include <cstring>

namespace qz::gdi {

FT_ULong CodePoint(unsigned char c) {
    // The windows-1252 characters that differ from Latin-1.
    static const uint16_t high[32] = {
        0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x8D,   0x017D, 0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
    return c >= 0x80 && c < 0xA0 ? high[c - 0x80] : c;
}

Glyph RenderGlyph(const GlyphSetKey &key, unsigned char c) {
    Glyph glyph;
    FT_Matrix matrix = key.matrix;
    FT_Set_Transform(key.face, key.transformed ? &matrix : nullptr, nullptr);
    const bool rendered = FT_Load_Char(key.face, CodePoint(c), key.loadFlags) == 0 &&
                          FT_Render_Glyph(key.face->glyph, FT_RENDER_MODE_MONO) == 0;
    FT_Set_Transform(key.face, nullptr, nullptr);
    if (!rendered) return glyph;
    const FT_GlyphSlot slot = key.face->glyph;
    const FT_Bitmap &bitmap = slot->bitmap;
    if (bitmap.pixel_mode != FT_PIXEL_MODE_MONO || bitmap.rows == 0 || bitmap.width == 0) return glyph;
    // Rows are copied top to bottom whichever way FreeType's pitch runs.
    const size_t rowBytes = (size_t(bitmap.width) + 7) / 8;
    glyph.left = slot->bitmap_left;
    glyph.top = slot->bitmap_top;
    glyph.rows = int(bitmap.rows);
    glyph.columns = int(bitmap.width);
    glyph.pitch = int(rowBytes);
    glyph.bits.resize(rowBytes * bitmap.rows);
    for (unsigned r = 0; r < bitmap.rows; ++r)
        std::memcpy(glyph.bits.data() + r * rowBytes, bitmap.buffer + ptrdiff_t(r) * bitmap.pitch, rowBytes);
    return glyph;
}

GlyphSet::Entry &GlyphSet::EntryOf(unsigned char c) {
    if (slots_[c] == kNoSlot) {
        entries_.emplace_back();
        *keptBytes_ += sizeof(Entry);
        slots_[c] = uint16_t(entries_.size() - 1);
    }
    return entries_[slots_[c]];
}

const Glyph &GlyphSet::Of(unsigned char c) {
    Entry &entry = EntryOf(c);
    if (entry.glyph) return *entry.glyph;
    Glyph glyph = SizeFace() ? RenderGlyph(key_, c) : Glyph{};
    if (glyph.bits.size() > GlyphCache::kLargestKeptGlyph) {
        scratch_ = std::move(glyph);
        return scratch_;
    }
    *keptBytes_ += glyph.bits.size() + sizeof(Glyph);
    entry.glyph = std::make_unique<Glyph>(std::move(glyph));
    return *entry.glyph;
}

int GlyphSet::Advance(unsigned char c) {
    Entry &entry = EntryOf(c);
    if (entry.advance >= 0) return entry.advance;
    int advance = 0;
    if (SizeFace()) {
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
    if (keptBytes_ <= kMostKeptBytes) return;
    sets_.clear();
    keptBytes_ = 0;
    ++generation_;
}

GlyphSet &GlyphCache::Set(const GlyphSetKey &key) {
    auto &set = sets_[key];
    if (!set) {
        set = std::make_unique<GlyphSet>(key, sizer_, keptBytes_);
        keptBytes_ += sizeof(GlyphSet);
    }
    return *set;
}

}  // namespace qz::gdi
