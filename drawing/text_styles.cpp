// Text styles of the modern set (text_styles.h).
#include "drawing/text_styles.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "drawing/drawing.h"
#include "drawing/entity_groups.h"
#include "dxfinput/name_table.h"

namespace qz {
namespace {

// Windows font files by their usual names, as family and style.
struct KnownFile {
    // The lowercase base name without extension, as FaceOfFontFile's key is built.
    const char *file;
    // A fontconfig pattern.
    const char *face;
};
// Searched one entry at a time by FaceOfFontFile; a file not listed here keeps its base name as
// the family.
constexpr KnownFile kKnownFiles[] = {
    {"arial", "Arial"},
    {"arialbd", "Arial:bold"},
    {"ariali", "Arial:italic"},
    {"arialbi", "Arial:bold:italic"},
    {"arialn", "Arial Narrow"},
    {"times", "Times New Roman"},
    {"timesbd", "Times New Roman:bold"},
    {"timesi", "Times New Roman:italic"},
    {"timesbi", "Times New Roman:bold:italic"},
    {"cour", "Courier New"},
    {"courbd", "Courier New:bold"},
    {"couri", "Courier New:italic"},
    {"calibri", "Calibri"},
    {"calibrib", "Calibri:bold"},
    {"cambria", "Cambria"},
    {"verdana", "Verdana"},
    {"tahoma", "Tahoma"},
    {"georgia", "Georgia"},
    {"simsun", "SimSun"},
    {"msgothic", "MS Gothic"},
};

std::string Lowercase(std::string s) {
    // The cast to unsigned char keeps bytes above 0x7F valid arguments to tolower.
    for (char &c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A family name fit for a fontconfig pattern: the characters it treats as
// syntax are left out.
std::string PlainFamily(const std::string &name) {
    std::string out;
    for (char c : name)
        if (c != ':' && c != '-' && c != ',' && c != '\\' && c != '=') out += c;
    return out;
}

// The style text takes when it names none: "Standard", in any case.
int32_t FindStandardStyle(const DxfDrawing &d) {
    // Searches from the last entry, so the last "Standard" wins, as FindTextStyle's name lookup
    // does; names of other lengths are skipped before any string is built.
    for (size_t i = d.textStyles.size(); i-- > 0;) {
        int32_t length = 0;
        const char *name = NameOf(d.reader.names, d.textStyles[i].name, &length);
        if (!name || length != 8) continue;
        if (Lowercase(std::string(name, size_t(length))) == "standard") return static_cast<int32_t>(i);
    }
    return -1;
}

}  // namespace

// Takes the part after the last '/' or '\\', then drops the extension. For example,
// "C:\\Fonts\\ArialBD.TTF" gives base "ArialBD", extension "ttf" and key "arialbd", which yields
// "Arial:bold". Any .shx file, a name with no extension, or an empty base name gives "sans-serif".
// An unknown "My-Font.otf" gives the family "MyFont".
std::string FaceOfFontFile(const std::string &file) {
    std::string base = file.substr(file.find_last_of("/\\") == std::string::npos ? 0 : file.find_last_of("/\\") + 1);
    const size_t dot = base.find_last_of('.');
    const std::string extension = dot == std::string::npos ? "" : Lowercase(base.substr(dot + 1));
    if (dot != std::string::npos) base.resize(dot);
    if (base.empty() || extension == "shx" || extension.empty()) return "sans-serif";
    const std::string key = Lowercase(base);
    for (const KnownFile &k : kKnownFiles)
        if (key == k.file) return k.face;
    const std::string family = PlainFamily(base);
    return family.empty() ? "sans-serif" : family;
}

// Reads until ENDTAB; a non-zero result from ReadGroup is returned at once, leaving the styles
// read so far and standardStyle unchanged.
int ReadStyleTable(DxfDrawing &d) {
    d.textStyles.clear();  // a later table replaces an earlier one
    TextStyle *entry = nullptr;
    for (;;) {
        const DxfGroup &g = Group(d);
        if (g.kind == kTokenEndtab) {
            d.standardStyle = FindStandardStyle(d);
            return kParsed;
        }
        // Groups before the first STYLE entry find entry null and are ignored.
        if (g.code == 0 && g.kind == kTokenStyle) {
            d.textStyles.emplace_back();
            // Taken again after every emplace_back, so a reallocation of textStyles never leaves
            // entry dangling.
            entry = &d.textStyles.back();
        } else if (entry) {
            switch (g.code) {
                case 2: entry->name = GroupNameId(g); break;
                case 3:
                    if (g.kind == kKindText && g.value.text) entry->face = FaceOfFontFile(g.value.text);
                    break;
                case 41:
                    // A factor outside (0, 1000] keeps the previous value, 1.0 by default.
                    if (g.value.real > 0 && g.value.real <= 1e3) entry->widthFactor = g.value.real;
                    break;
                case 50:
                    // A slant of 85 degrees or more either way keeps the previous value.
                    if (std::fabs(g.value.real) < 85) entry->oblique = g.value.real;
                    break;
                default: break;
            }
        }
        if (int r = ReadGroup(d.reader)) return r;
    }
}

const TextStyle *FindTextStyle(const DxfDrawing &d, int32_t nameId) {
    if (nameId < 0) {
        const int32_t standard = d.standardStyle;
        // The index is checked against the table.
        return standard >= 0 && size_t(standard) < d.textStyles.size() ? &d.textStyles[size_t(standard)] : nullptr;
    }
    // The last entry of a name wins, as for every table.
    for (auto it = d.textStyles.rbegin(); it != d.textStyles.rend(); ++it)
        if (it->name == nameId) return &*it;
    return nullptr;
}

}  // namespace qz
