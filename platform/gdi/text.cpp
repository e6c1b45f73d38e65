// Fonts and text through FreeType, with faces found by fontconfig.
//
// A face name is looked up with the generic families its pitch and family
// byte asks for behind it (and metric-compatible faces first among those),
// so "Arial" lands on a face with Arial's metrics where one is installed.
// Sizes follow GDI: a negative height is the em height, a positive one the
// cell height (ascent plus descent from the face's Windows metrics), and a
// non-zero width is the average character width, reached by stretching
// the em horizontally. Heights and widths are logical units. In the
// compatible graphics mode a font is scaled to pixels by the mapping's
// vertical scale alone, on both axes and for the width too, so the glyphs
// stay undistorted whatever the ratio of the two scales. Both scaled sizes
// are cut to whole pixels towards zero (2.5 and 2.9 become 2, -0.5 becomes
// 0), and a size that comes to 0 is no size: a height of 0 is the default
// cell of 16 pixels and then the width is not looked at; a width of 0 is
// the face's own proportions.
//
// The face is set to a whole number of pixels per em: for a cell height,
// the em that makes the nearest cell, one smaller when that cell would
// outgrow the height asked for. The ascent, descent and average width are
// the face's design values at that em, each rounded to whole pixels, so a
// cell may come out a pixel shorter than asked (7 gives a 6-pixel cell of
// Liberation Sans). At the sizes of a few pixels this decides the text's
// whole length.
//
// Glyphs are rendered aliased (one bit per pixel), hinted upright and then
// turned by the escapement, so a turned glyph keeps its upright shape.
// The advances are measured on the upright glyphs; the run of a turned
// text is laid out in logical units (each advance divided by the
// horizontal scale), turned by the escapement there and mapped back to
// pixels with both scales. Under unequal scales a turned text is therefore
// shorter or longer than an upright one, while each glyph is turned by the
// escapement about its own origin.
//
// Which hinting shapes the glyphs and their advances follows what a
// true-colour desktop GDI does: it smooths text unless the font asks for
// no antialiasing, the target has a palette or one bit per pixel, or the
// face's 'gasp' table rules out grey at that pixel size; smoothed text is
// hinted lightly, which keeps advances near the outline's, while aliased
// text gets the full hinting for one-bit rendering, which moves them. The
// glyphs here stay aliased either way, but they are hinted as that GDI
// would. Its character widths, and so a text's extent, are always those
// of the light hinting: upright text advances glyph by glyph as it is
// drawn and is only aligned by its extent, while turned text is spaced by
// the character widths. Where the two hintings differ, an upright and a
// turned copy of an aliased text differ in length by a few pixels.
//
// Preparing a font (finding the face, sizing it, reading its metrics and
// 'gasp' table) and rendering glyphs are the dear steps, and a drawing's
// texts share a few fonts and mappings. So a prepared font is kept per
// font and mapping, and rendered glyphs and advances are kept in the
// glyph cache by face, pixel size, hinting and transform; a text then
// costs a lookup per character. Both are bounded and live under the
// engine's one lock.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_GASP_H
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <numbers>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/gdi/dc_calls.h"
#include "platform/gdi/glyph_cache.h"

namespace qz::gdi {
namespace {

struct FaceFile {
    std::string path;
    int index = 0;
    std::string family;
};

// One FreeType library and the faces opened so far, shared by all threads
// under one lock; FreeType objects are not safe to share without it.
class FontEngine {
public:
    FontEngine() {
        if (FT_Init_FreeType(&library_) != 0) library_ = nullptr;
        fontconfig_ = FcInit();
    }
    ~FontEngine() {
        for (auto &entry : faces_)
            if (entry.second) FT_Done_Face(entry.second);
        if (library_) FT_Done_FreeType(library_);
        if (fontconfig_) FcFini();
    }
    FontEngine(const FontEngine &) = delete;
    FontEngine &operator=(const FontEngine &) = delete;

    std::mutex mutex;

    // Both under the lock.
    const FaceFile *Resolve(const LOGFONTA &font);
    FT_Face Open(const FaceFile &file);
    // Setting a TrueType face's size, even to the size it has, makes the
    // next glyph load run the font's whole preparation program again; most
    // texts of a drawing share a size, so a repeat is skipped.
    bool SetCharSize(FT_Face face, FT_F26Dot6 width, FT_F26Dot6 height) {
        auto &size = charSizes_[face];
        if (size.first == width && size.second == height) return true;
        if (FT_Set_Char_Size(face, width, height, 72, 72) != 0) {
            size = {0, 0};
            return false;
        }
        size = {width, height};
        return true;
    }

private:
    std::map<FT_Face, std::pair<FT_F26Dot6, FT_F26Dot6>> charSizes_;
    FT_Library library_ = nullptr;
    bool fontconfig_ = false;
    std::map<std::string, FaceFile> resolved_;
    std::map<std::string, FT_Face> faces_;
};

constexpr size_t kMostResolvedNames = 256;

// The cell height, in pixels, of a font whose height is 0.
constexpr double kDefaultCellHeight = 16;

// The largest em, in pixels, a font is set to.
constexpr double kLargestEm = 16384;

// A scaled size in whole pixels, cut towards zero (2.9 to 2, -0.5 to 0),
// kept within what a face can be set to.
double CutSize(double v) { return std::trunc(std::clamp(v, -kLargestEm, kLargestEm)); }

// a * b / c rounded to the nearest, halves away from zero (c > 0): how
// font units are scaled to pixels.
int64_t ScaleRound(int64_t a, int64_t b, int64_t c) {
    const int64_t product = a * b;
    return product >= 0 ? (product + c / 2) / c : -((-product + c / 2) / c);
}

// The whole pixels per em of a face for a cell height (positive) or an em
// height (negative), in whole pixels; 0 is the default cell. A cell takes
// the em whose cell, ascent plus descent at that em rounded, is nearest,
// and one em less when that cell would be taller than asked.
int64_t PixelsPerEm(int64_t height, int64_t upem, int64_t cellUnits) {
    if (height == 0) height = int64_t(kDefaultCellHeight);
    if (height < 0) return -height;
    int64_t ppem = ScaleRound(upem, height, cellUnits);
    if (ppem > 1 && ScaleRound(cellUnits, ppem, upem) > height) --ppem;
    return std::max<int64_t>(ppem, 1);
}

FontEngine &Engine() {
    static FontEngine engine;
    return engine;
}

std::vector<const char *> FallbackFamilies(const LOGFONTA &font) {
    int family = font.lfPitchAndFamily & 0xF0;
    if (family == FF_ROMAN) return {"Liberation Serif", "DejaVu Serif", "serif"};
    if (family == FF_MODERN || (font.lfPitchAndFamily & 3) == FIXED_PITCH)
        return {"Liberation Mono", "DejaVu Sans Mono", "monospace"};
    return {"Liberation Sans", "DejaVu Sans", "sans-serif"};
}

const FaceFile *FontEngine::Resolve(const LOGFONTA &font) {
    if (!fontconfig_) return nullptr;
    char face[LF_FACESIZE + 1] = {};
    std::memcpy(face, font.lfFaceName, LF_FACESIZE);
    bool bold = font.lfWeight >= 600, italic = font.lfItalic != 0;
    std::string key = std::string(face) + '|' + std::to_string(font.lfPitchAndFamily) + '|' +
                      (bold ? "b" : "") + (italic ? "i" : "");
    auto known = resolved_.find(key);
    if (known != resolved_.end()) return known->second.path.empty() ? nullptr : &known->second;
    // Names come from metafiles too, so the answers kept are limited.
    if (resolved_.size() >= kMostResolvedNames) resolved_.clear();
    FaceFile &file = resolved_[key];
    FcPattern *pattern = FcPatternCreate();
    if (!pattern) return nullptr;
    if (face[0]) FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>(face));
    for (const char *f : FallbackFamilies(font))
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>(f));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern *match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return nullptr;
    FcChar8 *path = nullptr, *family = nullptr;
    int index = 0;
    if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path) {
        file.path = reinterpret_cast<const char *>(path);
        if (FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch) file.index = index;
        if (FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch && family)
            file.family = reinterpret_cast<const char *>(family);
    }
    FcPatternDestroy(match);
    return file.path.empty() ? nullptr : &file;
}

FT_Face FontEngine::Open(const FaceFile &file) {
    if (!library_) return nullptr;
    std::string key = file.path + '#' + std::to_string(file.index);
    auto known = faces_.find(key);
    if (known != faces_.end()) return known->second;
    FT_Face face = nullptr;
    if (FT_New_Face(library_, file.path.c_str(), file.index, &face) != 0) face = nullptr;
    faces_[key] = face;
    return face;
}

// The escapement in radians, counter-clockwise.
double EscapementAngle(const LOGFONTA &log) {
    return (log.lfEscapement % 3600) / 10.0 * std::numbers::pi / 180.0;
}

// A font made ready for one DC: the face at the size the mapping gives, and
// its metrics in device pixels. Kept among the prepared fonts and used
// only under the engine's lock.
struct SizedFont {
    FT_Face face = nullptr;
    std::string family;
    int ascent = 0, descent = 0, emHeight = 0, averageWidth = 0, maxWidth = 0;
    FT_F26Dot6 em26 = 0;  // the size its glyphs are loaded at, 26.6 pixels
    double angle = 0;  // radians, counter-clockwise
    double cosAngle = 1, sinAngle = 0;  // of angle, worked out once per angle, not per glyph
    double stretch = 1;  // horizontal stretch of the glyphs a width asks for
    // Vertical over horizontal scale of the mapping: how much longer a
    // logical length is in pixels upwards than across.
    double runStretch = 1;
    FT_Int32 hinting = FT_LOAD_TARGET_MONO;

    bool Prepare(FontEngine &engine, const LOGFONTA &log, const DeviceContext &dc) {
        const FaceFile *file = engine.Resolve(log);
        if (!file) return false;
        face = engine.Open(*file);
        if (!face || !FT_IS_SCALABLE(face)) return false;
        family = file->family;
        const auto *os2 = static_cast<const TT_OS2 *>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        const int64_t upem = face->units_per_EM;
        // Some faces store the descent as a negative number.
        int64_t winAscent = os2 ? os2->usWinAscent : face->ascender;
        int64_t winDescent = os2 ? std::abs(int(int16_t(os2->usWinDescent))) : -face->descender;
        if (winAscent + winDescent <= 0) winAscent = upem, winDescent = 0;
        const int64_t average = os2 && os2->xAvgCharWidth > 0 ? os2->xAvgCharWidth : upem / 2;

        const double fontScale = std::fabs(dc.ScaleY());
        const double deviceHeight = CutSize(double(log.lfHeight) * fontScale);
        const double deviceWidth =
            deviceHeight == 0 ? 0 : CutSize(std::fabs(double(log.lfWidth)) * fontScale);
        const int64_t ppem = std::min<int64_t>(
            PixelsPerEm(int64_t(deviceHeight), upem, winAscent + winDescent), int64_t(kLargestEm));
        // Design units to pixels at that em, as 16.16 fixed point.
        const int64_t emScale = ScaleRound(ppem, 65536, upem);
        auto toPixels = [&](int64_t units) { return ScaleRound(units, emScale, 65536); };
        emHeight = int(ppem);
        ascent = int(toPixels(winAscent));
        descent = int(toPixels(winDescent));
        // A width stretches the glyphs, hinted at the em, by its ratio to
        // the face's average character width at that em in whole pixels;
        // the stretched advances are rounded up, as GDI rounds them. A
        // width over a hundred times the cell is not taken.
        const int64_t natural = std::max<int64_t>(1, toPixels(average));
        const int64_t cell = std::max<int64_t>(1, ascent + descent);
        if (deviceWidth != 0 && (int64_t(deviceWidth) + cell - 1) / cell <= 100)
            stretch = std::clamp(deviceWidth / double(natural), 1.0 / 64, 64.0);
        em26 = FT_F26Dot6(ppem * 64);
        if (!engine.SetCharSize(face, em26, em26)) return false;
        averageWidth = int(std::lround(double(natural) * stretch));
        maxWidth = int(std::lround(double(toPixels(face->max_advance_width)) * stretch));
        runStretch = std::fabs(dc.ScaleX()) > 0 ? fontScale / std::fabs(dc.ScaleX()) : 1.0;
        TurnTo(EscapementAngle(log));
        if (WouldSmooth(log, dc)) hinting = FT_LOAD_TARGET_NORMAL;
        return true;
    }

    void TurnTo(double radians) {
        if (radians == angle) return;
        angle = radians;
        cosAngle = std::cos(angle);
        sinAngle = std::sin(angle);
    }

    // Whether a true-colour GDI would smooth this text; only once the size
    // is set, as the 'gasp' table is looked up by pixels per em.
    bool WouldSmooth(const LOGFONTA &log, const DeviceContext &dc) const {
        if (log.lfQuality == NONANTIALIASED_QUALITY || CompatibleIsMono(dc)) return false;
        FT_Int gasp = FT_Get_Gasp(face, face->size->metrics.y_ppem);
        return gasp == FT_GASP_NO_TABLE || (gasp & FT_GASP_DO_GRAY) != 0;
    }

    FT_Matrix Stretching() const {
        return FT_Matrix{FT_Fixed(std::lround(stretch * 65536)), 0, 0, 0x10000};
    }

    // The glyphs upright text advances by: upright, stretched by the
    // width, hinted as the text is drawn.
    GlyphSetKey UprightKey() const {
        return GlyphSetKey{face, em26, hinting, stretch != 1, Stretching()};
    }
    // The glyphs a text's extent is measured on: hinted for smoothing
    // whatever the text is drawn with, as the GDI measures character
    // widths. Turned text is spaced by these widths, upright text only
    // aligned by them; where aliased text is hinted differently its run
    // can be a few pixels off its extent.
    GlyphSetKey MetricsKey() const {
        return GlyphSetKey{face, em26, FT_LOAD_TARGET_NORMAL, stretch != 1, Stretching()};
    }
    // The glyphs a text is drawn with: stretched, then turned by the angle,
    // [cos -sin; sin cos] x [s 0; 0 1]. Upright, these are UprightKey's.
    GlyphSetKey DrawnKey() const {
        const double cs = std::cos(angle), sn = std::sin(angle);
        const FT_Matrix turn{FT_Fixed(std::lround(stretch * cs * 65536)), FT_Fixed(std::lround(-sn * 65536)),
                             FT_Fixed(std::lround(stretch * sn * 65536)), FT_Fixed(std::lround(cs * 65536))};
        return GlyphSetKey{face, em26, hinting, angle != 0 || stretch != 1, turn};
    }

    // The sets this font's texts use, looked up once for each generation
    // of the glyph cache (and the drawn set again when the angle changes).
    GlyphSet &MetricsSet(GlyphCache &cache) { return *Refreshed(cache).metrics; }
    GlyphSet &UprightSet(GlyphCache &cache) { return *Refreshed(cache).upright; }
    GlyphSet &DrawnSet(GlyphCache &cache) {
        Sets &known = Refreshed(cache);
        if (!known.drawn || known.drawnAngle != angle) {
            known.drawn = angle == 0 ? known.upright : &cache.Set(DrawnKey());
            known.drawnAngle = angle;
        }
        return *known.drawn;
    }

private:
    struct Sets {
        uint64_t generation = UINT64_MAX;
        GlyphSet *metrics = nullptr, *upright = nullptr, *drawn = nullptr;
        double drawnAngle = 0;
    };
    Sets sets_;

    Sets &Refreshed(GlyphCache &cache) {
        if (sets_.generation != cache.Generation()) {
            sets_ = Sets{cache.Generation(), &cache.Set(MetricsKey()), &cache.Set(UprightKey())};
        }
        return sets_;
    }
};

// What a prepared font depends on: the font itself, the mapping's two
// scales and whether the DC's bitmaps are monochrome (no smoothing). The
// escapement only turns the run, so fonts that differ in it alone share
// one prepared font.
struct PreparedFontKey {
    std::array<char, sizeof(LOGFONTA)> log{};
    uint64_t scaleX = 0, scaleY = 0;  // the doubles' bits, so any value orders
    bool mono = false;

    PreparedFontKey(const LOGFONTA &font, const DeviceContext &dc) : mono(CompatibleIsMono(dc)) {
        LOGFONTA upright = font;
        upright.lfEscapement = 0;
        std::memcpy(log.data(), &upright, sizeof upright);
        const double sx = dc.ScaleX(), sy = dc.ScaleY();
        std::memcpy(&scaleX, &sx, sizeof sx);
        std::memcpy(&scaleY, &sy, sizeof sy);
    }
    bool operator==(const PreparedFontKey &o) const {
        return std::memcmp(log.data(), o.log.data(), log.size()) == 0 && scaleX == o.scaleX &&
               scaleY == o.scaleY && mono == o.mono;
    }
    struct Hash {
        size_t operator()(const PreparedFontKey &k) const {
            const size_t h = std::hash<std::string_view>()(std::string_view(k.log.data(), k.log.size()));
            return h ^ ((k.scaleX * 0x9E3779B97F4A7C15ull) + (k.scaleY << 1) + k.mono);
        }
    };
};

bool SizeEngineFace(FT_Face face, FT_F26Dot6 em) { return Engine().SetCharSize(face, em, em); }

// Prepared fonts and rendered glyphs, kept across texts under the engine's
// lock. Fonts come from metafiles too, so the number kept is limited.
// Playback makes a font for each text, and runs of texts share one, so the
// font last asked for is remembered beside the map.
struct TextCaches {
    static constexpr size_t kMostPreparedFonts = 256;
    std::unordered_map<PreparedFontKey, SizedFont, PreparedFontKey::Hash> fonts;
    std::pair<const PreparedFontKey, SizedFont> *last = nullptr;
    GlyphCache glyphs{&SizeEngineFace};
};

// The caches hold FreeType objects, so the engine is made first and
// outlives them.
TextCaches &Caches() {
    Engine();
    static TextCaches caches;
    return caches;
}

// The font prepared for a DC; null when no face serves it. Its face's size
// is set when one of its glyphs is loaded (SizeEngineFace). Valid until the
// next call, under the engine's lock.
SizedFont *PreparedFont(FontEngine &engine, const LOGFONTA &log, const DeviceContext &dc) {
    TextCaches &caches = Caches();
    PreparedFontKey key(log, dc);
    if (!caches.last || !(caches.last->first == key)) {
        auto known = caches.fonts.find(key);
        if (known == caches.fonts.end()) {
            SizedFont made;
            if (!made.Prepare(engine, log, dc)) return nullptr;
            if (caches.fonts.size() >= TextCaches::kMostPreparedFonts) caches.fonts.clear();
            known = caches.fonts.emplace(key, std::move(made)).first;
        }
        caches.last = &*known;
    }
    SizedFont &font = caches.last->second;
    font.TurnTo(EscapementAngle(log));
    return &font;
}

// The run's length in upright whole pixels.
int64_t RunWidth(GlyphSet &upright, const char *text, int count) {
    int64_t width = 0;
    for (int i = 0; i < count; ++i) width += upright.Advance(static_cast<unsigned char>(text[i]));
    return width;
}

// std::lround without the library call, for the pen positions of every
// character: below 2^52 the truncation and what it leaves are exact, so a
// half is seen as the library sees it and rounded away from zero; larger
// values and NaN go to the library.
int64_t RoundHalfAway(double v) {
    if (!(std::fabs(v) < 4503599627370496.0)) return std::lround(v);
    const int64_t whole = int64_t(v);
    const double rest = v - double(whole);
    return rest >= 0.5 ? whole + 1 : rest <= -0.5 ? whole - 1 : whole;
}

// Rotates a displacement given along the baseline (x) and downwards (y)
// into device pixels, by the font's angle.
void Turn(const SizedFont &font, double x, double y, double &dx, double &dy) {
    dx = x * font.cosAngle + y * font.sinAngle;
    dy = -x * font.sinAngle + y * font.cosAngle;
}

// Where a point `run` upright pixels along the baseline lands: the run is
// a logical length, turned in logical space and mapped with both scales,
// so its vertical part is stretched by the ratio of the scales.
void TurnRun(const SizedFont &font, double run, double &dx, double &dy) {
    Turn(font, run, 0, dx, dy);
    dy *= font.runStretch;
}

void DrawGlyph(Surface &s, const Glyph &glyph, int64_t left, int64_t top, uint32_t colour) {
    int64_t rows = glyph.rows, cols = glyph.columns;
    if (left >= s.width || top >= s.height || left + cols <= 0 || top + rows <= 0) return;
    int64_t r0 = std::max<int64_t>(0, -top), r1 = std::min<int64_t>(rows, s.height - top);
    int64_t c0 = std::max<int64_t>(0, -left), c1 = std::min<int64_t>(cols, s.width - left);
    // The clipped rows and columns all lie on the surface. Each byte of a
    // row is masked to the clipped columns and its set bits are found by
    // counting leading zeros, so empty bytes and runs of clear bits cost
    // nothing.
    const uint32_t pixel = s.mono ? Surface::Mono(colour) : colour;
    const int64_t b0 = c0 / 8, b1 = (c1 + 7) / 8;
    const unsigned firstMask = 0xFFu >> (c0 % 8);
    const unsigned lastMask = (0xFF00u >> ((c1 - 1) % 8 + 1)) & 0xFFu;
    for (int64_t r = r0; r < r1; ++r) {
        const unsigned char *row = glyph.bits.data() + r * glyph.pitch;
        uint32_t *line = s.pixels + size_t(top + r) * size_t(s.width);
        for (int64_t b = b0; b < b1; ++b) {
            unsigned bits = row[b];
            if (b == b0) bits &= firstMask;
            if (b == b1 - 1) bits &= lastMask;
            while (bits) {
                const int k = std::countl_zero(uint8_t(bits));
                line[left + b * 8 + k] = pixel;
                bits &= ~(0x80u >> k);
            }
        }
    }
}

void RenderText(Surface &s, const DeviceContext &dc, SizedFont &font, DevicePoint reference,
                const char *text, int count) {
    GlyphCache &cache = Caches().glyphs;
    GlyphSet &metrics = font.MetricsSet(cache);
    const bool upright = font.angle == 0;
    GlyphSet &spacing = upright ? font.UprightSet(cache) : metrics;
    int64_t width = RunWidth(metrics, text, count);
    UINT align = dc.textAlign;
    double along = 0, down = 0;
    if ((align & TA_CENTER) == TA_CENTER)
        along = -double(width) / 2;
    else if (align & TA_RIGHT)
        along = -double(width);
    if ((align & TA_BASELINE) == TA_BASELINE)
        down = 0;
    else if (align & TA_BOTTOM)
        down = -font.descent;
    else
        down = font.ascent;
    double ox, oy, ax, ay;
    Turn(font, 0, down, ox, oy);
    TurnRun(font, along, ax, ay);
    double baseX = double(reference.x) + ox + ax, baseY = double(reference.y) + oy + ay;

    if (dc.bkMode == OPAQUE) {
        DevicePoint box[4];
        const double corners[4][2] = {{0, double(-font.ascent)},
                                      {double(width), double(-font.ascent)},
                                      {double(width), double(font.descent)},
                                      {0, double(font.descent)}};
        for (int i = 0; i < 4; ++i) {
            double dx, dy;
            Turn(font, corners[i][0], corners[i][1], dx, dy);
            box[i] = {RoundHalfAway(baseX + dx), RoundHalfAway(baseY + dy)};
        }
        FillPolygon(s, box, 4, ToPixel(dc.bkColor));
    }

    GlyphSet &glyphs = font.DrawnSet(cache);
    uint32_t colour = ToPixel(dc.textColor);
    int64_t pen = 0;
    for (int i = 0; i < count; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        int advance = spacing.Advance(c);
        double dx, dy;
        TurnRun(font, double(pen), dx, dy);
        pen += advance;
        int64_t originX = RoundHalfAway(baseX + dx), originY = RoundHalfAway(baseY + dy);
        // Glyphs are small: one wholly outside the surface is skipped unrendered.
        int64_t reach = int64_t(font.emHeight) * 4 + font.maxWidth + 16;
        if (originX < -reach || originY < -reach || originX > s.width + reach ||
            originY > s.height + reach)
            continue;
        const Glyph &glyph = glyphs.Of(c);
        DrawGlyph(s, glyph, originX + glyph.left, originY - glyph.top, colour);
    }
}

constexpr int kMostCharacters = 0x7FFF;

}  // namespace

std::shared_ptr<Font> NewFont(const LOGFONTA &log, Keeping keeping) {
    LOGFONTA copy = log;
    copy.lfFaceName[LF_FACESIZE - 1] = 0;
    return NewObject<Font>(keeping, copy);
}

BOOL TextOutOn(DeviceContext &dc, int x, int y, LPCSTR text, int count) {
    if (count < 0 || count > kMostCharacters || (count > 0 && !text)) return FALSE;
    if (dc.recorder) {
        // Recorded as an extended text record without a rectangle or spacing;
        // the words of a short text are gathered on the stack.
        constexpr int kShortText = 256;
        std::array<uint16_t, 4 + kShortText / 2> local;
        std::vector<uint16_t> heap;
        const size_t words = 4 + (size_t(count) + 1) / 2;
        if (count > kShortText) heap.resize(words);
        uint16_t *p = count > kShortText ? heap.data() : local.data();
        p[0] = W(y), p[1] = W(x), p[2] = uint16_t(count), p[3] = 0;
        for (int i = 0; i < count; i += 2) {
            uint8_t a = uint8_t(text[i]), b = i + 1 < count ? uint8_t(text[i + 1]) : 0;
            p[4 + i / 2] = uint16_t(a | (b << 8));
        }
        dc.recorder->Record(META_EXTTEXTOUT, std::span<const uint16_t>(p, words));
        return TRUE;
    }
    Surface s;
    if (!SurfaceOf(dc, s) || count == 0) return TRUE;
    FontEngine &engine = Engine();
    std::lock_guard guard(engine.mutex);
    try {
        Caches().glyphs.Trim();
        SizedFont *font = PreparedFont(engine, dc.SelectedFont().log, dc);
        if (!font) return FALSE;
        RenderText(s, dc, *font, dc.ToDevice(x, y), text, count);
    } catch (const std::bad_alloc &) {
        return FALSE;
    }
    return TRUE;
}

}  // namespace qz::gdi

using namespace qz::gdi;

extern "C" {

HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision,
                  DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, LPCSTR face) {
    LOGFONTA log{};
    log.lfHeight = height;
    log.lfWidth = width;
    log.lfEscapement = escapement;
    log.lfOrientation = orientation;
    log.lfWeight = weight;
    log.lfItalic = BYTE(italic);
    log.lfUnderline = BYTE(underline);
    log.lfStrikeOut = BYTE(strikeOut);
    log.lfCharSet = BYTE(charSet);
    log.lfOutPrecision = BYTE(outPrecision);
    log.lfClipPrecision = BYTE(clipPrecision);
    log.lfQuality = BYTE(quality);
    log.lfPitchAndFamily = BYTE(pitchAndFamily);
    if (face) std::strncpy(log.lfFaceName, face, LF_FACESIZE - 1);
    return CreateFontIndirectA(&log);
}

HFONT CreateFontIndirectA(const LOGFONTA *font) { return font ? HandleOf<HFONT>(NewFont(*font)) : nullptr; }

BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int count) {
    auto context = FindDC(dc);
    return context ? TextOutOn(*context, x, y, text, count) : FALSE;
}

BOOL GetTextMetricsA(HDC dc, TEXTMETRICA *metrics) {
    auto context = FindDC(dc);
    if (!context || !metrics || context->recorder) return FALSE;
    FontEngine &engine = Engine();
    std::lock_guard guard(engine.mutex);
    const LOGFONTA &log = context->SelectedFont().log;
    const SizedFont *prepared = PreparedFont(engine, log, *context);
    if (!prepared) return FALSE;
    const SizedFont &font = *prepared;
    double sy = std::fabs(context->ScaleY()), sx = std::fabs(context->ScaleX());
    auto toY = [&](int v) { return LONG(std::lround(v / sy)); };
    auto toX = [&](int v) { return LONG(std::lround(v / sx)); };
    *metrics = TEXTMETRICA{};
    metrics->tmAscent = toY(font.ascent);
    metrics->tmDescent = toY(font.descent);
    metrics->tmHeight = toY(font.ascent + font.descent);
    metrics->tmInternalLeading = toY(std::max(0, font.ascent + font.descent - font.emHeight));
    metrics->tmAveCharWidth = toX(font.averageWidth);
    metrics->tmMaxCharWidth = toX(font.maxWidth);
    metrics->tmWeight = log.lfWeight ? log.lfWeight : FW_NORMAL;
    metrics->tmDigitizedAspectX = metrics->tmDigitizedAspectY = 96;
    metrics->tmFirstChar = 0x20;
    metrics->tmLastChar = 0xFF;
    metrics->tmDefaultChar = 0x1F;
    metrics->tmBreakChar = 0x20;
    metrics->tmItalic = log.lfItalic;
    metrics->tmUnderlined = log.lfUnderline;
    metrics->tmStruckOut = log.lfStrikeOut;
    // Low bits: variable pitch (set when NOT fixed), vector, TrueType.
    BYTE pitch = FT_IS_FIXED_WIDTH(font.face) ? 0x06 : 0x07;
    metrics->tmPitchAndFamily = BYTE(pitch | (log.lfPitchAndFamily & 0xF0));
    metrics->tmCharSet = log.lfCharSet;
    return TRUE;
}

int GetTextFaceA(HDC dc, int size, LPSTR face) {
    auto context = FindDC(dc);
    if (!context) return 0;
    std::string family;
    {
        FontEngine &engine = Engine();
        std::lock_guard guard(engine.mutex);
        const FaceFile *file = engine.Resolve(context->SelectedFont().log);
        if (!file) return 0;
        family = file->family;
    }
    if (!face) return int(family.size()) + 1;
    if (size <= 0) return 0;
    size_t n = std::min(family.size(), size_t(size) - 1);
    std::memcpy(face, family.data(), n);
    face[n] = 0;
    return int(n) + 1;
}

BOOL GetTextExtentPoint32A(HDC dc, LPCSTR text, int count, LPSIZE size) {
    auto context = FindDC(dc);
    if (!context || !size || count < 0 || (count > 0 && !text) || context->recorder) return FALSE;
    FontEngine &engine = Engine();
    std::lock_guard guard(engine.mutex);
    Caches().glyphs.Trim();
    SizedFont *font = PreparedFont(engine, context->SelectedFont().log, *context);
    if (!font) return FALSE;
    const int64_t width = RunWidth(font->MetricsSet(Caches().glyphs), text, count);
    size->cx = LONG(std::llround(double(width) / std::fabs(context->ScaleX())));
    size->cy = LONG(std::lround((font->ascent + font->descent) / std::fabs(context->ScaleY())));
    return TRUE;
}

}  // extern "C"
