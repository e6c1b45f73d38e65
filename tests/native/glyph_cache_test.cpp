// Kept glyphs against glyphs loaded whole.
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "platform/gdi/glyph_cache.h"

namespace {

using qz::gdi::Glyph;
using qz::gdi::GlyphSet;
using qz::gdi::GlyphSetKey;
using qz::gdi::OutlineSet;

// Sets width and height to the same 26.6 fixed-point size at 72 dpi, so em / 64 is the pixel size
// (9 * 64 gives 9 pixels); the outline set and both glyph sets take it as their sizing callback,
// and it reports success only when FreeType returns 0.
bool SetSize(FT_Face face, FT_F26Dot6 em) { return FT_Set_Char_Size(face, em, em, 72, 72) == 0; }

// The file of the installed Liberation Sans, or empty.
std::string LiberationSansFile() {
    std::string path;
    FcPattern *pattern = FcNameParse(reinterpret_cast<const FcChar8 *>("Liberation Sans"));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern *match = FcFontMatch(nullptr, pattern, &result);
    FcChar8 *family = nullptr, *file = nullptr;
    // FcFontMatch returns the closest installed font even when the family is missing, so the
    // family is checked by exact name; a fallback font leaves the path empty and the test skips.
    if (match && FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch &&
        std::string(reinterpret_cast<char *>(family)) == "Liberation Sans" &&
        FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch)
        path = reinterpret_cast<char *>(file);
    // The family and file strings belong to the match, so the path is copied out before it is
    // destroyed.
    if (match) FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    return path;
}

FT_Matrix Turned(double degrees, double stretch) {
    // Builds the 16.16 fixed-point matrix of a horizontal stretch followed by a turn: xx =
    // stretch*cos, xy = -sin, yx = stretch*sin, yy = cos; at 90 degrees and stretch 1 that is {0,
    // -65536, 65536, 0}.
    const double a = degrees * std::numbers::pi / 180, c = std::cos(a), s = std::sin(a);
    return FT_Matrix{FT_Fixed(std::lround(stretch * c * 65536)), FT_Fixed(std::lround(-s * 65536)),
                     FT_Fixed(std::lround(stretch * s * 65536)), FT_Fixed(std::lround(c * 65536))};
}

// Turned and stretched glyphs made from kept upright outlines have the
// bits, offsets and advances of the same glyphs loaded with the transform,
// for every character, at several sizes and both hintings.
TEST(GlyphCache, GlyphsFromUprightOutlinesMatchGlyphsLoadedTurned) {
    const std::string file = LiberationSansFile();
    if (file.empty()) GTEST_SKIP() << "fonts-liberation2 is not installed";
    FT_Library library;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face face;
    ASSERT_EQ(FT_New_Face(library, file.c_str(), 0, &face), 0);
    ASSERT_TRUE(OutlineSet::ServesTurnedGlyphs(face, FT_LOAD_TARGET_MONO));
    const struct {
        double degrees, stretch;
    } transforms[] = {{30, 1}, {45, 1}, {90, 1}, {137.5, 1}, {-60, 1.4}, {0, 1.7}, {200, 0.6}};
    int inked = 0;
    for (FT_F26Dot6 em : {9 * 64, 13 * 64, 24 * 64, 41 * 64})
        for (FT_Int32 hinting : {FT_LOAD_TARGET_MONO, FT_LOAD_TARGET_NORMAL})
            for (const auto &t : transforms) {
                size_t kept = 0;
                OutlineSet outlines(face, em, hinting, &SetSize, kept);
                const GlyphSetKey key{face, em, hinting, true, Turned(t.degrees, t.stretch)};
                // The same key is used for both sets, so the only difference is whether glyphs
                // come from the kept outlines or are loaded with the transform.
                GlyphSet fromOutlines(key, &SetSize, &outlines, kept);
                GlyphSet loaded(key, &SetSize, nullptr, kept);
                // Space is included, so glyphs without ink are compared as well.
                for (int c = 32; c < 256; ++c) {
                    const auto ch = static_cast<unsigned char>(c);
                    const Glyph &a = fromOutlines.Of(ch), &b = loaded.Of(ch);
                    SCOPED_TRACE(testing::Message() << "em " << em / 64 << " hinting " << hinting << " turn "
                                                    << t.degrees << " stretch " << t.stretch << " char " << c);
                    ASSERT_EQ(a.left, b.left);
                    ASSERT_EQ(a.top, b.top);
                    ASSERT_EQ(a.rows, b.rows);
                    ASSERT_EQ(a.columns, b.columns);
                    ASSERT_EQ(a.bits, b.bits);
                    ASSERT_EQ(fromOutlines.Advance(ch), loaded.Advance(ch));
                    // Across 4 sizes, 2 hintings, 7 transforms and 224 characters (12544
                    // comparisons), counting inked glyphs makes sure the checks were not made
                    // mostly on empty bitmaps.
                    inked += !a.bits.empty();
                }
            }
    EXPECT_GT(inked, 5000);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}

}  // namespace
