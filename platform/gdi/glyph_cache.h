// Rendered glyphs kept for reuse by text playback.
//
// Rendering a glyph runs the font's hinting program and the rasteriser,
// which costs far more than drawing its bits; a drawing repeats a few
// dozen distinct glyphs thousands of times. A glyph's mono bitmap and its
// offsets from the pen depend only on the face, the pixel size, the load
// flags (hinting) and the transform (the width's stretch and the
// escapement's turn), so glyphs are grouped in sets by that key and found
// by character code within a set: a prepared font looks its sets up once
// until the cache is trimmed, then each character is two array indexes. A
// set also keeps its characters' whole-pixel advances, which text measures
// on the upright set of its size.
//
// Turned text makes a set per angle, and loading a glyph runs the font's
// hinting program whatever the turn. The hinting is done upright, before
// the transform is applied, so each size keeps its characters' hinted
// outlines (an OutlineSet) and a turned set only transforms and renders a
// copy: the same outline and the same rasteriser give the same bits. That
// holds only where FreeType hints a glyph the same way turned or upright,
// which is when the face's own bytecode hints it (an autohinted face is
// hinted upright only when the transform keeps the axes); other faces load
// each turned glyph whole.
//
// Memory is bounded: glyphs larger than kLargestKeptGlyph bytes are
// rendered for each use and never kept, and once the kept bitmaps, outlines
// and entries exceed kMostKeptBytes, Trim() drops every set and outline. The cache has no lock of its
// own; the font engine's lock guards it, and a set handed out stays valid
// until the next Trim().
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

namespace qz::gdi {

// A mono bitmap and where its top-left pixel lies from the pen position
// (right and up, as FreeType gives them). Empty when the character could
// not be loaded or rendered: it then draws nothing.
struct Glyph {
    int left = 0, top = 0;
    int rows = 0, columns = 0, pitch = 0;
    std::vector<unsigned char> bits;
};

struct GlyphSetKey {
    FT_Face face = nullptr;
    FT_F26Dot6 em = 0;       // 26.6 pixels, both axes
    FT_Int32 loadFlags = 0;  // hinting target and FT_LOAD_NO_HINTING
    bool transformed = false;
    FT_Matrix matrix{0x10000, 0, 0, 0x10000};

    auto Tied() const {
        return std::tie(face, em, loadFlags, transformed, matrix.xx, matrix.xy, matrix.yx, matrix.yy);
    }
    bool operator<(const GlyphSetKey &o) const { return Tied() < o.Tied(); }
};

// Sets the face to a size before a glyph of it is loaded; false when the
// size cannot be set. Texts of many sizes take turns on one face, and
// setting a TrueType size reruns the font's preparation program, so the
// size is set only when a glyph must actually be loaded.
using FaceSizer = bool (*)(FT_Face face, FT_F26Dot6 em);

// The hinted, untransformed outlines of one face at one size and hinting,
// with their advances in 26.6 pixels, loaded on first use. Kept outlines
// are counted in the cache's total.
class OutlineSet {
public:
    OutlineSet(FT_Face face, FT_F26Dot6 em, FT_Int32 loadFlags, FaceSizer sizer, size_t &keptBytes)
        : face_(face), em_(em), loadFlags_(loadFlags), sizer_(sizer), keptBytes_(&keptBytes) {}
    ~OutlineSet();
    OutlineSet(const OutlineSet &) = delete;
    OutlineSet &operator=(const OutlineSet &) = delete;

    struct Outline {
        bool loaded = false;
        FT_Glyph glyph = nullptr;  // an outline glyph; null when it cannot be loaded
        FT_Vector advance{};
    };
    const Outline &Of(unsigned char c);

    // Whether a face's turned glyphs can be made from its upright outlines.
    static bool ServesTurnedGlyphs(FT_Face face, FT_Int32 loadFlags);

private:
    FT_Face face_;
    FT_F26Dot6 em_;
    FT_Int32 loadFlags_;
    FaceSizer sizer_;
    size_t *keptBytes_;
    std::array<Outline, 256> outlines_;
};

class GlyphSet {
public:
    // Kept bitmaps and entries are counted in `keptBytes`, the cache's total.
    // A set of a transformed key whose glyphs can come from upright
    // outlines is given those outlines.
    GlyphSet(const GlyphSetKey &key, FaceSizer sizer, OutlineSet *outlines, size_t &keptBytes)
        : key_(key), sizer_(sizer), outlines_(outlines), keptBytes_(&keptBytes) {
        slots_.fill(kNoSlot);
    }

    // The glyph of one character, rendered on first use. A glyph too large
    // to keep lives in a scratch slot until the next call; a kept one stays
    // where it is until the cache is trimmed.
    const Glyph &Of(unsigned char c) {
        const uint16_t slot = slots_[c];
        if (slot != kNoSlot && entries_[slot].glyph) return *entries_[slot].glyph;
        return Rendered(c);
    }
    // The character's advance in whole pixels: rounded to the nearest,
    // or up when the set's transform stretches the glyphs; 0 when the
    // character cannot be loaded.
    int Advance(unsigned char c) {
        const uint16_t slot = slots_[c];
        if (slot != kNoSlot && entries_[slot].advance >= 0) return entries_[slot].advance;
        return Measured(c);
    }

private:
    // A set holds only the characters its texts use: turned text makes a
    // set per angle, each with a few characters, so a set is a slot per
    // possible character plus an entry per character met.
    struct Entry {
        int advance = -1;  // -1 until loaded
        std::unique_ptr<Glyph> glyph;
    };
    static constexpr uint16_t kNoSlot = 0xFFFF;
    Entry &EntryOf(unsigned char c);
    bool SizeFace() const { return sizer_(key_.face, key_.em); }
    // Of and Advance for a character met the first time.
    const Glyph &Rendered(unsigned char c);
    int Measured(unsigned char c);

    Glyph Render(unsigned char c);

    GlyphSetKey key_;
    FaceSizer sizer_;
    OutlineSet *outlines_;
    size_t *keptBytes_;
    std::array<uint16_t, 256> slots_;  // index into entries_, or kNoSlot
    std::vector<Entry> entries_;
    Glyph scratch_;
};

class GlyphCache {
public:
    static constexpr size_t kMostKeptBytes = size_t(8) << 20;
    static constexpr size_t kLargestKeptGlyph = size_t(16) << 10;

    explicit GlyphCache(FaceSizer sizer) : sizer_(sizer) {}

    // Drops every set once the kept bitmaps have outgrown the bound.
    void Trim();
    // The set for a key, made on first use.
    GlyphSet &Set(const GlyphSetKey &key);
    size_t KeptBytes() const { return keptBytes_; }
    // Counts the trims: a set found before stays valid while this holds.
    uint64_t Generation() const { return generation_; }

private:
    OutlineSet *OutlinesFor(const GlyphSetKey &key);

    FaceSizer sizer_;
    std::map<std::tuple<FT_Face, FT_F26Dot6, FT_Int32>, std::unique_ptr<OutlineSet>> outlines_;
    std::map<GlyphSetKey, std::unique_ptr<GlyphSet>> sets_;
    size_t keptBytes_ = 0;
    uint64_t generation_ = 0;
};

// The Unicode code point of a windows-1252 character.
FT_ULong CodePoint(unsigned char c);

// Renders one character's glyph with the key's transform and flags.
Glyph RenderGlyph(const GlyphSetKey &key, unsigned char c);
// Renders a copy of a hinted outline under a transform.
Glyph RenderOutline(FT_Glyph outline, const FT_Matrix &matrix);

}  // namespace qz::gdi
