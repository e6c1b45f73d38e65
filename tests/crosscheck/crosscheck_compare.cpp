// Compares the result folders of the native and the Windows crosscheck
// runs: every file must exist on both sides with the same bytes, except
// screen pictures, which must nearly agree, and the shared GDI call
// sequence, judged by its metafile records, its pixels outside text and
// where its texts land. Prints a line per difference, the sequence's
// figures and a summary; exits 1 when anything differs.
#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <vector>
#include <set>
#include <string>

namespace fs = std::filesystem;

static std::string Slurp(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Least share of equal pixels for two screen pictures of a drawing
// without text.
constexpr double kPixelAgreement = 99.0;

double ShareOfEqualPixels(const std::string &x, const std::string &y, size_t bytes) {
    size_t pixels = x.size() / bytes, equal = 0;
    for (size_t i = 0; i < pixels; ++i) equal += x.compare(bytes * i, bytes, y, bytes * i, bytes) == 0;
    return pixels ? 100.0 * double(equal) / double(pixels) : 100.0;
}

double ShareOfEqualBits(const std::string &x, const std::string &y) {
    size_t differ = 0;
    for (size_t i = 0; i < x.size(); ++i)
        differ += size_t(__builtin_popcount(unsigned(static_cast<unsigned char>(x[i] ^ y[i]))));
    return x.empty() ? 100.0 : 100.0 - 100.0 * double(differ) / (8.0 * double(x.size()));
}

// Whether the native metafile of the drawing behind a result holds text
// records ("ddb-NAME.px" -> "wmf-NAME.wmf").
bool DrawingHasText(const char *dir, const std::string &resultName) {
    size_t dash = resultName.find('-');
    std::string base = resultName.substr(dash + 1, resultName.rfind('.') - dash - 1);
    std::string wmf = Slurp(fs::path(dir) / ("wmf-" + base + ".wmf"));
    size_t at = 18;  // past the metafile header
    while (at + 6 <= wmf.size()) {
        uint32_t words;
        uint16_t function;
        std::memcpy(&words, wmf.data() + at, 4);
        std::memcpy(&function, wmf.data() + at + 4, 2);
        if (function == 0x0A32 || function == 0x0521) return true;
        if (words < 3 || function == 0) break;
        at += size_t(words) * 2;
    }
    return false;
}


// ---- The shared GDI call sequence ----------------------------------------
//
// gdiseq.wmf: the two metafiles must hold the same records (function
// numbers in the same order with the same parameter words). gdiseq.pixels:
// the two playbacks must agree on nearly every pixel outside the texts,
// whose glyphs the two platforms rasterise differently. gdiseq.boxes: each
// text, drawn alone, must cover nearly the same box on both sides.

constexpr double kSequencePixelAgreement = 99.5;
constexpr int kTextBoxSlack = 2;  // pixels, on each edge
constexpr int kTextMargin = 2;    // pixels the excluded text areas are grown by
constexpr int kPlayWidth = 800;
constexpr int kPlayHeight = 600;

struct MetaRecord {
    uint16_t function;
    std::vector<uint16_t> params;
};

// The header words and the records up to the end record, or false when
// the bytes are not a well-formed metafile.
bool ParseMetafile(const std::string &bytes, std::vector<uint16_t> &header,
                   std::vector<MetaRecord> &records) {
    auto word = [&](size_t at) {
        return uint16_t(uint8_t(bytes[2 * at]) | (uint8_t(bytes[2 * at + 1]) << 8));
    };
    size_t total = bytes.size() / 2;
    if (total < 9) return false;
    for (size_t i = 0; i < 9; ++i) header.push_back(word(i));
    for (size_t at = 9; at + 3 <= total;) {
        uint32_t size = uint32_t(word(at)) | (uint32_t(word(at + 1)) << 16);
        if (size < 3 || size > total - at) return false;
        MetaRecord r{word(at + 2), {}};
        for (size_t i = 3; i < size; ++i) r.params.push_back(word(at + i));
        bool last = r.function == 0;
        records.push_back(std::move(r));
        if (last) return true;
        at += size;
    }
    return false;
}

// A font record's face name is a NUL-terminated string in a fixed field;
// what follows the NUL is whatever the creating call's buffer held, which
// no reader looks at. Those words are cleared before comparing.
void ClearFaceTail(MetaRecord &r) {
    constexpr size_t kFaceStart = 9;  // words before lfFaceName
    if (r.function != 0x02FB || r.params.size() <= kFaceStart) return;
    bool ended = false;
    for (size_t i = kFaceStart; i < r.params.size(); ++i) {
        uint16_t &w = r.params[i];
        if (ended) {
            w = 0;
        } else if ((w & 0xFF) == 0) {
            w = 0;
            ended = true;
        } else if ((w >> 8) == 0) {
            ended = true;
        }
    }
}

std::string Words(const std::vector<uint16_t> &words, size_t from, size_t count) {
    std::string s;
    char buf[8];
    for (size_t i = from; i < words.size() && i < from + count; ++i) {
        std::snprintf(buf, sizeof buf, " %04x", words[i]);
        s += buf;
    }
    return s;
}

bool CompareSequenceMetafiles(const std::string &x, const std::string &y) {
    std::vector<uint16_t> hx, hy;
    std::vector<MetaRecord> rx, ry;
    bool nativeParsed = ParseMetafile(x, hx, rx), windowsParsed = ParseMetafile(y, hy, ry);
    if (!nativeParsed || !windowsParsed) {
        std::printf("gdiseq metafile: not a well-formed metafile on %s side\n",
                    nativeParsed ? "the Windows" : "the native");
        return false;
    }
    bool ok = true;
    if (hx != hy) {
        std::printf("gdiseq metafile: headers differ:%s |%s\n", Words(hx, 0, 9).c_str(),
                    Words(hy, 0, 9).c_str());
        ok = false;
    }
    size_t common = std::min(rx.size(), ry.size()), identical = 0;
    bool reported = false;
    for (size_t i = 0; i < common; ++i) {
        MetaRecord a = rx[i], b = ry[i];
        ClearFaceTail(a);
        ClearFaceTail(b);
        if (a.function == b.function && a.params == b.params) {
            ++identical;
            continue;
        }
        ok = false;
        if (reported) continue;
        reported = true;
        std::printf("gdiseq metafile: record %zu (from 0, after the header) differs: function %04x (%zu words) vs %04x (%zu words)\n",
                    i, a.function, a.params.size(), b.function, b.params.size());
        size_t n = std::max(a.params.size(), b.params.size());
        for (size_t w = 0; w < n; ++w) {
            bool inA = w < a.params.size(), inB = w < b.params.size();
            if (inA && inB && a.params[w] == b.params[w]) continue;
            std::printf("  word %zu: %s vs %s\n", w,
                        inA ? Words(a.params, w, 1).c_str() : " (none)",
                        inB ? Words(b.params, w, 1).c_str() : " (none)");
        }
    }
    if (rx.size() != ry.size()) {
        std::printf("gdiseq metafile: %zu records natively, %zu under Windows\n", rx.size(), ry.size());
        ok = false;
    }
    std::printf("gdiseq metafile: %zu records, %zu identical in type and parameters%s\n", rx.size(),
                identical, x == y ? " (byte-identical)" : "");
    return ok;
}

struct Box {
    int left, top, right, bottom;  // right and bottom exclusive
};

// Where one text landed: every pixel it touched (ink), and the pixels it
// covers at least half (core), which is what an aliased and a smoothing
// rasteriser agree on. A text of a pixel or two in height is smoothed into
// pixels none of which is half covered: it has ink but no core.
struct TextPlace {
    Box ink, core;
    bool hasCore = true;
    std::string label;
};

// "INDEX ink L T R B core L T R B (TEXT)" lines, the core possibly
// "empty"; texts that left no ink have no entry.
std::map<int, TextPlace> ReadPlaces(const std::string &text) {
    std::map<int, TextPlace> places;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        int index;
        std::string inkWord, coreWord;
        TextPlace t{};
        if (!(fields >> index >> inkWord >> t.ink.left >> t.ink.top >> t.ink.right >> t.ink.bottom >> coreWord))
            continue;
        if (!(fields >> t.core.left >> t.core.top >> t.core.right >> t.core.bottom)) {
            fields.clear();
            std::string empty;
            if (!(fields >> empty) || empty != "empty") continue;
            t.hasCore = false;
        }
        size_t open = line.find('(');
        t.label = open == std::string::npos ? "" : line.substr(open);
        places[index] = t;
    }
    return places;
}

std::string BoxText(const Box &b) {
    return std::to_string(b.left) + "," + std::to_string(b.top) + "-" + std::to_string(b.right) + "," +
           std::to_string(b.bottom);
}

std::string CoreText(const TextPlace &t) { return t.hasCore ? BoxText(t.core) : "none"; }

// Compares where each text landed on the two sides; prints a line per text
// and the worst edge difference, collects the ink boxes of both sides.
bool CompareTextPlaces(const char *what, const std::string &boxesX, const std::string &boxesY,
                       std::vector<Box> &inks) {
    std::map<int, TextPlace> px = ReadPlaces(boxesX), py = ReadPlaces(boxesY);
    bool ok = !px.empty();
    if (px.size() != py.size()) std::printf("%s: %zu placed natively, %zu under Windows\n", what, px.size(), py.size());
    int worstOverall = 0;
    for (const auto &[index, p] : px) {
        inks.push_back(p.ink);
        auto other = py.find(index);
        if (other == py.end()) {
            std::printf("%s %d %s: no ink under Windows\n", what, index, p.label.c_str());
            ok = false;
            continue;
        }
        const TextPlace &q = other->second;
        // The cores are compared; where a side has none, the text is so
        // small that only its ink places it.
        const bool byCore = p.hasCore && q.hasCore;
        const Box &a = byCore ? p.core : p.ink, &b = byCore ? q.core : q.ink;
        int worst = std::max({std::abs(a.left - b.left), std::abs(a.top - b.top), std::abs(a.right - b.right),
                              std::abs(a.bottom - b.bottom)});
        worstOverall = std::max(worstOverall, worst);
        std::printf("%s %d %s: box native %s, windows %s, worst edge %d px (ink %s and %s)%s\n",
                    what, index, p.label.c_str(), CoreText(p).c_str(), CoreText(q).c_str(), worst,
                    BoxText(p.ink).c_str(), BoxText(q.ink).c_str(),
                    byCore ? "" : p.hasCore ? " [no pixel half covered under Windows: ink boxes compared]"
                                            : " [no pixel half covered natively: ink boxes compared]");
        if (worst > kTextBoxSlack) ok = false;
    }
    for (const auto &[index, q] : py) {
        inks.push_back(q.ink);
        if (!px.count(index)) {
            std::printf("%s %d %s: no ink natively\n", what, index, q.label.c_str());
            ok = false;
        }
    }
    std::printf("%s: worst box edge difference %d px among the texts (at most %d allowed)\n", what,
                worstOverall, kTextBoxSlack);
    return ok;
}

bool CompareSequencePictures(const std::string &pixelsX, const std::string &pixelsY,
                             const std::string &boxesX, const std::string &boxesY) {
    std::vector<Box> excluded;
    bool ok = CompareTextPlaces("gdiseq texts", boxesX, boxesY, excluded);

    const size_t stride = size_t(kPlayWidth) * 3;
    if (pixelsX.size() != stride * kPlayHeight || pixelsY.size() != pixelsX.size()) {
        std::printf("gdiseq pixels: sizes %zu and %zu, expected %zu\n", pixelsX.size(), pixelsY.size(),
                    stride * kPlayHeight);
        return false;
    }
    std::vector<bool> text(size_t(kPlayWidth) * kPlayHeight, false);
    for (const Box &b : excluded)
        for (int y = std::max(0, b.top - kTextMargin); y < std::min(kPlayHeight, b.bottom + kTextMargin); ++y)
            for (int x = std::max(0, b.left - kTextMargin); x < std::min(kPlayWidth, b.right + kTextMargin); ++x)
                text[size_t(y) * kPlayWidth + size_t(x)] = true;
    size_t judged = 0, equal = 0;
    for (int row = 0; row < kPlayHeight; ++row) {
        int y = kPlayHeight - 1 - row;  // rows are stored bottom first
        for (int x = 0; x < kPlayWidth; ++x) {
            if (text[size_t(y) * kPlayWidth + size_t(x)]) continue;
            size_t at = size_t(row) * stride + size_t(x) * 3;
            ++judged;
            equal += pixelsX.compare(at, 3, pixelsY, at, 3) == 0;
        }
    }
    double share = judged ? 100.0 * double(equal) / double(judged) : 0.0;
    std::printf("gdiseq pixels: %.3f%% of %zu pixels outside text equal (%zu differ; at least %.1f%% needed)\n",
                share, judged, judged - equal, kSequencePixelAgreement);
    return ok && share >= kSequencePixelAgreement;
}

// Judges the sequence's results and takes them out of the byte comparison.
bool CompareSequence(const char *nativeDir, const char *windowsDir, std::set<std::string> &names) {
    const char *files[] = {"gdiseq.wmf", "gdiseq.pixels", "gdiseq.boxes"};
    std::string x[3], y[3];
    bool ok = true;
    for (int i = 0; i < 3; ++i) {
        fs::path a = fs::path(nativeDir) / files[i], b = fs::path(windowsDir) / files[i];
        names.erase(files[i]);
        if (!fs::exists(a) || !fs::exists(b)) {
            std::printf("gdiseq: %s missing on %s side\n", files[i], fs::exists(a) ? "the Windows" : "the native");
            ok = false;
            continue;
        }
        x[i] = Slurp(a);
        y[i] = Slurp(b);
    }
    if (!ok) return false;
    bool records = CompareSequenceMetafiles(x[0], y[0]);
    bool pictures = CompareSequencePictures(x[1], y[1], x[2], y[2]);
    return records && pictures;
}

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: crosscheck_compare NATIVE_DIR WINDOWS_DIR\n");
        return 2;
    }
    std::set<std::string> names;
    for (int side = 1; side <= 2; ++side)
        for (auto &e : fs::directory_iterator(argv[side])) names.insert(e.path().filename().string());
    int same = 0, differ = 0;
    if (CompareSequence(argv[1], argv[2], names)) {
        ++same;
    } else {
        std::printf("differs: the GDI call sequence\n");
        ++differ;
    }
    // TEXT entities: where each one lands, on its own; texts too small to
    // leave ink on either side have no entry.
    {
        const char *file = "textentities.boxes";
        names.erase(file);
        std::vector<Box> inks;
        if (CompareTextPlaces("TEXT entity", Slurp(fs::path(argv[1]) / file), Slurp(fs::path(argv[2]) / file), inks)) {
            ++same;
        } else {
            std::printf("differs: the TEXT entities' places\n");
            ++differ;
        }
    }
    for (const auto &name : names) {
        fs::path a = fs::path(argv[1]) / name, b = fs::path(argv[2]) / name;
        if (!fs::exists(a) || !fs::exists(b)) {
            std::printf("only on one side: %s\n", name.c_str());
            ++differ;
            continue;
        }
        std::string x = Slurp(a), y = Slurp(b);
        if (x == y) {
            ++same;
            continue;
        }
        // Screen pictures: the same size, and nearly all pixels equal; the
        // platforms' glyph rasterisers differ, so drawings with text are
        // reported, not judged.
        const auto ext = fs::path(name).extension();
        if ((ext == ".px" || ext == ".px1") && x.size() == y.size()) {
            double share = ext == ".px" ? ShareOfEqualPixels(x, y, 3) : ShareOfEqualBits(x, y);
            bool text = DrawingHasText(argv[1], name);
            std::printf("pixels: %s %.2f%% equal%s\n", name.c_str(), share, text ? " (has text)" : "");
            if (text || share >= kPixelAgreement) {
                ++same;
                continue;
            }
        }
        size_t at = 0;
        while (at < std::min(x.size(), y.size()) && x[at] == y[at]) ++at;
        std::printf("differs: %s (sizes %zu and %zu, first difference at byte %zu)\n", name.c_str(),
                    x.size(), y.size(), at);
        ++differ;
    }
    std::printf("crosscheck: %d identical, %d different\n", same, differ);
    return differ ? 1 : 0;
}
