// Text placement shared by the outputs that draw with a font matrix.
//
// The run's cell maps text space (x along the baseline, y up, one unit the
// text height) onto the output. The font's em square has y down, so the
// font matrix is the cell's linear part times diag(across, -up), where
// across and up are the em's size in cell units: for a classic cell
// up = unitsPerEm / (winAscent + winDescent) and across = unitsPerEm /
// averageWidth (GDI's cell height and average width); otherwise up =
// across = unitsPerEm / capHeight.
#include "render/text_layout.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include <fontconfig/fontconfig.h>

#include <cmath>
#include <cstring>
#include <map>
#include <mutex>

#include "drawing/text_codes.h"

namespace qz {
namespace {

// Each call makes and frees its own FreeType library, so calls share no FreeType state. Faces that
// are not scalable are refused. Both the face and the library are let go of on every path.
bool ReadFace(const char *path, int index, FaceMetrics &out) {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) return false;
    FT_Face ft = nullptr;
    bool ok = FT_New_Face(library, path, index, &ft) == 0 && FT_IS_SCALABLE(ft);
    if (ok) {
        out.unitsPerEm = ft->units_per_EM > 0 ? ft->units_per_EM : 1000;
        const auto *os2 = static_cast<const TT_OS2 *>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2));
        out.winAscent = os2 ? os2->usWinAscent : ft->ascender;
        out.winDescent = os2 ? os2->usWinDescent : -ft->descender;
        // Keeps the classic cell's divisor above zero by treating the whole em as ascent.
        if (out.winAscent + out.winDescent <= 0) out.winAscent = out.unitsPerEm, out.winDescent = 0;
        out.averageWidth = os2 && os2->xAvgCharWidth > 0 ? os2->xAvgCharWidth : out.unitsPerEm / 2;
        // sCapHeight exists only from OS/2 version 2 on. Without it the cap height is 0.7 em, for
        // example 1433.6 units for a 2048-unit em.
        out.capHeight = os2 && os2->version >= 2 && os2->sCapHeight > 0 ? os2->sCapHeight
                                                                         : 0.7 * out.unitsPerEm;
    }
    if (ft) FT_Done_Face(ft);
    FT_Done_FreeType(library);
    return ok;
}

bool Lookup(const std::string &name, FaceMetrics &out) {
    FcPattern *match = MatchFaceNamed(name.c_str());
    if (!match) return false;
    FcChar8 *file = nullptr;
    int index = 0;
    bool ok = FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch;
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    // The file string belongs to the match, so the face is read before the match is destroyed. A
    // match with no FC_INDEX reads face 0.
    ok = ok && ReadFace(reinterpret_cast<const char *>(file), index, out);
    FcPatternDestroy(match);
    return ok;
}

}  // namespace

FcPattern *MatchFaceNamed(const char *name) {
    // A null name is parsed as an empty pattern. Fontconfig's substitutions must run before
    // FcFontMatch, or the match ignores configured aliases and defaults.
    FcPattern *pattern = FcNameParse(reinterpret_cast<const FcChar8 *>(name ? name : ""));
    if (!pattern) return nullptr;
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern *match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    return match;
}

FcPattern *MatchFaceHolding(const char *name, uint32_t character) {
    FcPattern *pattern = FcNameParse(reinterpret_cast<const FcChar8 *>(name ? name : ""));
    if (!pattern) return nullptr;
    FcCharSet *wanted = FcCharSetCreate();
    if (wanted) {
        FcCharSetAddChar(wanted, character);
        // The pattern keeps its own copy of the set, so the local one is destroyed at once.
        FcPatternAddCharSet(pattern, FC_CHARSET, wanted);
        FcCharSetDestroy(wanted);
    }
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern *match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    FcCharSet *held = nullptr;
    // FcFontMatch returns the closest face even when it lacks the character, so the match is
    // checked. A match without the character gives null.
    if (match && (FcPatternGetCharSet(match, FC_CHARSET, 0, &held) != FcResultMatch ||
                  !FcCharSetHasChar(held, character))) {
        FcPatternDestroy(match);
        return nullptr;
    }
    return match;
}

bool ResolveFaceMetrics(const char *face, FaceMetrics &out) {
    // Caches failures as well, so a missing face is looked up only once. The lock is held across
    // the lookup, which keeps two threads from reading the same face. A null name and "" share one
    // entry.
    static std::mutex lock;
    static std::map<std::string, std::pair<bool, FaceMetrics>> known;
    const std::string name = face ? face : "";
    std::lock_guard<std::mutex> hold(lock);
    auto found = known.find(name);
    if (found == known.end()) {
        FaceMetrics m;
        const bool ok = Lookup(name, m);
        found = known.emplace(name, std::make_pair(ok, m)).first;
    }
    // A failed lookup writes nothing into m, so callers get the default metrics alongside false.
    out = found->second.second;
    return found->second.first;
}

// Takes the font matrix as the cell's linear part times diag(across, -up), with the run's start
// placed on the baseline. A singular matrix is rejected because a font cannot be set under it.
// Example of a classic cell: unitsPerEm 2048, winAscent 1854, winDescent 434 give up = 2048/2288 ≈
// 0.895 and baseline ≈ 0.19, so the baseline sits 0.19 cell heights above the cell's bottom.
bool TextPlacement(const TextRun &run, const FaceMetrics &face, double matrix[4], Point2 &start) {
    const PlaneTransform &t = run.cell;
    const double values[6] = {t.a, t.b, t.c, t.d, t.e, t.f};
    for (double v : values)
        if (!std::isfinite(v)) return false;
    double across, up, baseline;
    if (run.classicCell) {
        up = face.unitsPerEm / (face.winAscent + face.winDescent);
        across = face.unitsPerEm / face.averageWidth;
        baseline = face.winDescent / (face.winAscent + face.winDescent);
    } else {
        up = across = face.unitsPerEm / face.capHeight;
        baseline = 0.0;
    }
    matrix[0] = t.a * across;
    matrix[1] = t.b * across;
    matrix[2] = -t.c * up;
    matrix[3] = -t.d * up;
    const double det = matrix[0] * matrix[3] - matrix[2] * matrix[1];
    if (!std::isfinite(det) || std::fabs(det) < 1e-12) return false;
    start = Point2{t.e + t.c * baseline, t.f + t.d * baseline};
    return true;
}

std::string Utf8FromWindows1252(const char *text, size_t length) {
    // strnlen stops the text at the first NUL inside length.
    return DecodeDxfText(text, strnlen(text, length), kCodePageWestern);
}

}  // namespace qz
