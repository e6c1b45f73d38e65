// One program, built natively and for Windows, that runs the library's
// exports over a fixed set of inputs and writes every result to a folder:
// the same cases under wine64 and natively must give the same bytes (or,
// for screen pictures, nearly the same pixels). crosscheck_compare reads
// the two folders.
//
// Only the public header and Win32 calls are used, so the program is the
// same code on both sides.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/shared/random_dib.h"
#include "qzdxf.h"
#include "tests/shared/gdi_sequence.h"
#ifndef _WIN32
#include "colour/fixed_lookup_resources.h"
#endif

namespace {

std::string outDir;
int written = 0;

void WriteFile(const std::string &name, const void *data, size_t size) {
    std::string path = outDir + "/" + name;
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(2);
    }
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
    ++written;
}

void WriteText(const std::string &name, const std::string &text) {
    WriteFile(name, text.data(), text.size());
}

// The bytes of a global block, or the text "NULL" for none; frees it.
void WriteBlock(const std::string &name, HGLOBAL block) {
    if (!block) {
        WriteText(name, "NULL");
        return;
    }
    SIZE_T size = GlobalSize(block);
    const void *p = GlobalLock(block);
    WriteFile(name, p, size);
    GlobalUnlock(block);
    GlobalFree(block);
}

struct Input {
    std::string name;
    int width, height, bits;
};

const std::vector<Input> &Inputs() {
    static const std::vector<Input> inputs = {
        {"w9h5b1", 9, 5, 1},     {"w33h17b1", 33, 17, 1}, {"w7h3b4", 7, 3, 4},
        {"w33h17b4", 33, 17, 4}, {"w5h4b8", 5, 4, 8},     {"w61h29b8", 61, 29, 8},
        {"w3h2b24", 3, 2, 24},   {"w77h41b24", 77, 41, 24},
    };
    return inputs;
}

void RunDibExports() {
    using Unary = std::function<HGLOBAL(HGLOBAL)>;
    const std::vector<std::pair<std::string, Unary>> unary = {
        {"DIB1to4", DIB1to4},
        {"DIB4To8", DIB4To8},
        {"DIB8To24", DIB8To24},
        {"DIB1To24", DIB1To24},
        {"DIB4To24", DIB4To24},
        {"DIB1To8", DIB1To8},
        {"DIB24To1", DIB24To1},
        {"DIB8To1", DIB8To1},
        {"DIB4To1", DIB4To1},
        {"ColorToGrayscale", ColorToGrayscale},
        {"DitherToBW-0", [](HGLOBAL h) { return DitherToBW(h, 0); }},
        {"DitherToBW-1", [](HGLOBAL h) { return DitherToBW(h, 1); }},
        {"DitherToBW-2", [](HGLOBAL h) { return DitherToBW(h, 2); }},
        {"DitherToBW-4", [](HGLOBAL h) { return DitherToBW(h, 4); }},
        {"ImgIncreaseColors-4", [](HGLOBAL h) { return ImgIncreaseColors(h, 4); }},
        {"ImgIncreaseColors-8", [](HGLOBAL h) { return ImgIncreaseColors(h, 8); }},
        {"ImgIncreaseColors-24", [](HGLOBAL h) { return ImgIncreaseColors(h, 24); }},
        {"ImgReduceColors-2-0", [](HGLOBAL h) { return ImgReduceColors(h, 2, 0); }},
        {"ImgReduceColors-16-0", [](HGLOBAL h) { return ImgReduceColors(h, 16, 0); }},
        {"ImgReduceColors-256-2", [](HGLOBAL h) { return ImgReduceColors(h, 256, 2); }},
        {"ReduceColorToColor-16-0", [](HGLOBAL h) { return ReduceColorToColor(h, 16, 0); }},
        {"ReduceColorToColor-16-2", [](HGLOBAL h) { return ReduceColorToColor(h, 16, 2); }},
        {"ReduceColorToColor-256-0", [](HGLOBAL h) { return ReduceColorToColor(h, 256, 0); }},
        {"ReduceColorToColor-256-4", [](HGLOBAL h) { return ReduceColorToColor(h, 256, 4); }},
        {"ReduceColorToColor-8-8", [](HGLOBAL h) { return ReduceColorToColor(h, 8, 8); }},
        {"ReduceColorToColor-16-16", [](HGLOBAL h) { return ReduceColorToColor(h, 16, 16); }},
        {"ReduceColorToColor-256-18", [](HGLOBAL h) { return ReduceColorToColor(h, 256, 18); }},
    };
    uint32_t seed = 1;
    for (const Input &in : Inputs()) {
        HGLOBAL source = randomdib::MakeDib(in.width, in.height, in.bits, seed++);
        {
            auto *header = static_cast<BITMAPINFOHEADER *>(GlobalLock(source));
            WriteText("GetColorsInPalette-" + in.name + ".txt",
                      std::to_string(GetColorsInPalette(header)));
            GlobalUnlock(source);
        }
        for (const auto &[name, run] : unary) WriteBlock(name + "-" + in.name + ".dib", run(source));
        WriteBlock("source-" + in.name + ".dib", source);  // also proves the source unchanged
    }
}

// The 24-bit quantiser replaces the caller's block in place: the result is
// whatever the handle holds afterwards.
void RunQuantiser() {
    struct Case {
        const char *name;
        int bits, dither;
    };
    const Case cases[] = {{"8-plain", 8, 0}, {"8-dither", 8, 1}, {"4-plain", 4, 0}, {"4-dither", 4, 1}};
    for (const Case &c : cases) {
        HGLOBAL source = randomdib::MakeDib(77, 41, 24, 99);
        auto *header = static_cast<BITMAPINFOHEADER *>(GlobalLock(source));
        int result = ReduceDib(header, c.bits, c.dither, 0, nullptr, 0, nullptr);
        GlobalUnlock(source);
        WriteText(std::string("ReduceDib-") + c.name + ".txt", std::to_string(result));
        WriteBlock(std::string("ReduceDib-") + c.name + ".dib", source);

        HGLOBAL second = randomdib::MakeDib(77, 41, 24, 99);
        HGLOBAL out = nullptr;
        header = static_cast<BITMAPINFOHEADER *>(GlobalLock(second));
        result = ReduceDib2(header, &out, c.bits, c.dither, 0, nullptr);
        GlobalUnlock(second);
        GlobalFree(second);
        WriteText(std::string("ReduceDib2-") + c.name + ".txt", std::to_string(result));
        WriteBlock(std::string("ReduceDib2-") + c.name + ".dib", out);
    }
}

std::string BaseName(const std::string &path) {
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The drawing as a metafile (its bytes), as an 800 x 600 bitmap (its
// pixels at 24 bits, compared with a tolerance) and as DIBs of each depth.
void RunConversions(const std::vector<std::string> &drawings) {
    for (const std::string &path : drawings) {
        std::string base = BaseName(path);
        HMETAFILE mf = nullptr;
        int r = readdxftowmf(path.c_str(), &mf, nullptr, 0);
        if (r == 1 && mf) {
            UINT size = GetMetaFileBitsEx(mf, 0, nullptr);
            std::vector<unsigned char> bytes(size);
            GetMetaFileBitsEx(mf, size, bytes.data());
            WriteFile("wmf-" + base + ".wmf", bytes.data(), bytes.size());
            DeleteMetaFile(mf);
        } else {
            WriteText("wmf-" + base + ".wmf", "FAILED " + std::to_string(r));
        }

        HBITMAP bitmap = nullptr;
        HPALETTE palette = nullptr;
        r = readdxftoddb(path.c_str(), 0, 0, &bitmap, &palette, nullptr, 0);
        if (r == 1 && bitmap) {
            BITMAPINFO info{};
            info.bmiHeader.biSize = sizeof info.bmiHeader;
            info.bmiHeader.biWidth = 800;
            info.bmiHeader.biHeight = 600;
            info.bmiHeader.biPlanes = 1;
            info.bmiHeader.biBitCount = 24;
            std::vector<unsigned char> pixels(size_t(2400) * 600);
            HDC screen = GetDC(nullptr);
            int lines = GetDIBits(screen, bitmap, 0, 600, pixels.data(), &info, DIB_RGB_COLORS);
            ReleaseDC(nullptr, screen);
            WriteFile("ddb-" + base + ".px", pixels.data(), lines == 600 ? pixels.size() : 0);
            DeleteObject(bitmap);
        } else {
            WriteText("ddb-" + base + ".px", "FAILED " + std::to_string(r));
        }
        if (palette) DeleteObject(palette);

        for (int bits : {1, 24}) {
            HGLOBAL dib = nullptr;
            r = readdxftodib(path.c_str(), bits, 0, &dib, nullptr, 0);
            std::string name = "dib" + std::to_string(bits) + "-" + base;
            if (r != 1 || !dib) {
                WriteText(name + ".dib", "FAILED " + std::to_string(r));
            } else {
                // The header and colour table must match exactly, the pixels
                // nearly (they follow the screen capture).
                SIZE_T size = GlobalSize(dib);
                const auto *p = static_cast<const unsigned char *>(GlobalLock(dib));
                SIZE_T head = bits == 1 ? 48 : 40;
                WriteFile(name + ".hdr", p, size < head ? size : head);
                if (size > head) WriteFile(name + (bits == 1 ? ".px1" : ".px"), p + head, size - head);
                GlobalUnlock(dib);
                GlobalFree(dib);
            }
        }
    }
}

// getdxfinfo on each drawing: the answer and, on failure, the last error.
void RunDrawingInfo(const std::vector<std::string> &drawings) {
    for (const std::string &path : drawings) {
        short w = 0, h = 0, bits = 0;
        int r = getdxfinfo(path.c_str(), &w, &h, &bits);
        std::string answer = std::to_string(r) + " " + std::to_string(w) + " " +
                             std::to_string(h) + " " + std::to_string(bits);
        if (r != 1) {
            char why[160];
            FormatDxfLastError(why, sizeof why);
            answer += std::string(" ") + why;
        }
        WriteText("getdxfinfo-" + BaseName(path) + ".txt", answer + "\n");
    }
}


// The shared GDI call sequence: its metafile bytes, the metafile played
// into an 800 x 600 screen bitmap (24-bit pixels, bottom row first), and
// where each text of the sequence lands when drawn alone through the same
// mapping, so that the comparison can set the glyphs aside and still judge
// their placement.
constexpr int kPlayWidth = 800;
constexpr int kPlayHeight = 600;

// A white 800 x 600 screen-compatible bitmap in a memory DC, mapped so
// that the sequence's logical space fills it.
class PlaybackCanvas {
public:
    PlaybackCanvas() {
        HDC screen = GetDC(nullptr);
        dc_ = CreateCompatibleDC(screen);
        bitmap_ = CreateCompatibleBitmap(screen, kPlayWidth, kPlayHeight);
        ReleaseDC(nullptr, screen);
        old_ = SelectObject(dc_, bitmap_);
        PatBlt(dc_, 0, 0, kPlayWidth, kPlayHeight, WHITENESS);
        SetMapMode(dc_, MM_ANISOTROPIC);
        SetWindowExtEx(dc_, gdiseq::kWidth, gdiseq::kHeight, nullptr);
        SetViewportExtEx(dc_, kPlayWidth, kPlayHeight, nullptr);
    }
    ~PlaybackCanvas() {
        if (old_) SelectObject(dc_, old_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    PlaybackCanvas(const PlaybackCanvas &) = delete;
    PlaybackCanvas &operator=(const PlaybackCanvas &) = delete;

    HDC Dc() const { return dc_; }

    // The pixels at 24 bits, bottom row first; the bitmap leaves the DC
    // first, as GetDIBits wants.
    std::vector<unsigned char> Pixels() {
        SelectObject(dc_, old_);
        old_ = nullptr;
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = kPlayWidth;
        info.bmiHeader.biHeight = kPlayHeight;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 24;
        std::vector<unsigned char> pixels(size_t(kPlayWidth) * 3 * kPlayHeight);
        HDC screen = GetDC(nullptr);
        int lines = GetDIBits(screen, bitmap_, 0, kPlayHeight, pixels.data(), &info, DIB_RGB_COLORS);
        ReleaseDC(nullptr, screen);
        if (lines != kPlayHeight) pixels.clear();
        return pixels;
    }

private:
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ old_ = nullptr;
};

// Where a text drawn alone landed, in top-down device pixels, right and
// bottom exclusive: the box of every pixel it touched ("ink"), and the box
// of the pixels it covers at least half ("core"). A smoothing rasteriser
// fringes the glyphs with faint pixels that an aliased one leaves white;
// the core box is where both agree that the glyphs are, the ink box is
// all a comparison of the rest of the picture must leave out.
struct InkBoxes {
    int left[2] = {kPlayWidth, kPlayWidth}, top[2] = {kPlayHeight, kPlayHeight};
    int right[2] = {0, 0}, bottom[2] = {0, 0};

    void Add(int which, int x, int y) {
        left[which] = std::min(left[which], x);
        right[which] = std::max(right[which], x + 1);
        top[which] = std::min(top[which], y);
        bottom[which] = std::max(bottom[which], y + 1);
    }
    std::string Text(int which) const {
        if (left[which] >= right[which]) return "empty";
        return std::to_string(left[which]) + " " + std::to_string(top[which]) + " " +
               std::to_string(right[which]) + " " + std::to_string(bottom[which]);
    }
};

// The texts are drawn in a colour whose red is 0, so on white the red of
// a pixel falls with the share of it the glyph covers.
constexpr COLORREF kTextColour = RGB(0, 0, 160);

// The ink and core boxes of a 24-bit 800 x 600 picture (bottom row first,
// blue-green-red pixels); `inkOf` tells of a pixel whether it is no ink
// (0), ink (1) or ink at least half covered by a glyph (2).
template <typename InkOf>
std::string InkBoxesOf(const std::vector<unsigned char> &pixels, InkOf inkOf) {
    if (pixels.empty()) return "failed";
    InkBoxes boxes;
    for (int row = 0; row < kPlayHeight; ++row) {
        const unsigned char *p = pixels.data() + size_t(row) * kPlayWidth * 3;
        int y = kPlayHeight - 1 - row;
        for (int x = 0; x < kPlayWidth; ++x, p += 3) {
            const int ink = inkOf(p);
            if (ink >= 1) boxes.Add(0, x, y);
            if (ink >= 2) boxes.Add(1, x, y);
        }
    }
    return "ink " + boxes.Text(0) + " core " + boxes.Text(1);
}

std::string InkBox(const std::vector<unsigned char> &pixels) {
    return InkBoxesOf(pixels, [](const unsigned char *p) {
        if (p[0] == 255 && p[1] == 255 && p[2] == 255) return 0;
        return p[2] < 128 ? 2 : 1;
    });
}

void RunGdiSequence() {
    HDC recorder = CreateMetaFileA(nullptr);
    gdiseq::DrawSequence(recorder);
    HMETAFILE mf = CloseMetaFile(recorder);
    if (!mf) {
        WriteText("gdiseq.wmf", "FAILED");
        return;
    }
    UINT size = GetMetaFileBitsEx(mf, 0, nullptr);
    std::vector<unsigned char> bytes(size);
    GetMetaFileBitsEx(mf, size, bytes.data());
    WriteFile("gdiseq.wmf", bytes.data(), bytes.size());

    {
        PlaybackCanvas canvas;
        PlayMetaFile(canvas.Dc(), mf);
        std::vector<unsigned char> pixels = canvas.Pixels();
        WriteFile("gdiseq.pixels", pixels.data(), pixels.size());
    }
    DeleteMetaFile(mf);

    int count = 0;
    const gdiseq::TextCall *texts = gdiseq::Texts(&count);
    std::string boxes;
    for (int i = 0; i < count; ++i) {
        PlaybackCanvas canvas;
        SetBkMode(canvas.Dc(), TRANSPARENT);
        SetTextColor(canvas.Dc(), kTextColour);
        gdiseq::DrawTextCall(canvas.Dc(), texts[i]);
        boxes += std::to_string(i) + " " + InkBox(canvas.Pixels()) + " (" + texts[i].text + ")\n";
    }
    WriteText("gdiseq.boxes", boxes);
}

// TEXT entities through the whole conversion (a DDB of 800 x 600, read
// back at 24 bits): each drawing holds one red TEXT and a green frame LINE
// whose extent makes the scale 1, so that a text's height is its height in
// logical units. A 4:3 frame maps both axes to pixels alike; a square one
// maps x and y by different scales, as drawings of other shapes do, and a
// wide one (2:1) does so the other way round, upwards by the larger. The
// issue's drawing (a 100 x 75 frame, so a scale of 316) comes last. Where
// each text landed is written as ink and core boxes, like the sequence's.
struct TextEntityCase {
    double frameX, frameY, x, y, height, angle;
    const char *text;
};

std::vector<TextEntityCase> TextEntityCases() {
    std::vector<TextEntityCase> cases;
    for (double frameY : {23999.0, 31999.0, 15999.0})
        for (double angle : {0.0, 30.0, 90.0, 180.0, 270.0})
            for (double height : {1.0, 20.0, 100.0, 200.0, 300.0, 500.0, 1500.0})
                cases.push_back({31999, frameY, 16000, frameY / 2, height, angle, "Wall B"});
    for (double angle : {0.0, 90.0, 270.0}) cases.push_back({100, 75, 47.46, 42.73, 4.83, angle, "Wall section B-B"});
    return cases;
}

std::string TextEntityDrawing(const TextEntityCase &c) {
    char buf[512];
    std::snprintf(buf, sizeof buf,
                  "  0\nSECTION\n  2\nENTITIES\n  0\nLINE\n  8\n0\n 62\n3\n 10\n0\n 20\n0\n 11\n%g\n 21\n%g\n"
                  "  0\nTEXT\n  8\n0\n 62\n1\n 10\n%g\n 20\n%g\n 40\n%g\n 50\n%g\n  1\n%s\n  0\nENDSEC\n  0\nEOF\n",
                  c.frameX, c.frameY, c.x, c.y, c.height, c.angle, c.text);
    return buf;
}

// The ink and core boxes of the red pixels of a 24-bit 800 x 600 picture
// (bottom row first) on the black background the conversion paints.
std::string RedInkBox(const std::vector<unsigned char> &pixels) {
    return InkBoxesOf(pixels, [](const unsigned char *p) {
        if (p[2] == 0 || p[1] > p[2] / 2) return 0;  // black, or the green frame
        return p[2] >= 128 ? 2 : 1;
    });
}

std::vector<unsigned char> ConvertToScreenPixels(const std::string &drawing) {
    std::vector<unsigned char> pixels;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, drawing.size());
    if (!block) return pixels;
    void *data = GlobalLock(block);
    std::memcpy(data, drawing.data(), drawing.size());
    HBITMAP bitmap = nullptr;
    HPALETTE palette = nullptr;
    int r = readdxftoddbstream(data, DWORD(drawing.size()), 0, 0, &bitmap, &palette, nullptr, 0);
    GlobalUnlock(block);
    GlobalFree(block);
    if (r == 1 && bitmap) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = kPlayWidth;
        info.bmiHeader.biHeight = kPlayHeight;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 24;
        pixels.resize(size_t(kPlayWidth) * 3 * kPlayHeight);
        HDC screen = GetDC(nullptr);
        int lines = GetDIBits(screen, bitmap, 0, kPlayHeight, pixels.data(), &info, DIB_RGB_COLORS);
        ReleaseDC(nullptr, screen);
        if (lines != kPlayHeight) pixels.clear();
        DeleteObject(bitmap);
    }
    if (palette) DeleteObject(palette);
    return pixels;
}

void RunTextEntities() {
    std::string boxes;
    int index = 0;
    for (const TextEntityCase &c : TextEntityCases()) {
        // Every size is judged: cells of a few pixels, a cell cut to no
        // pixels (the default size), and large ones.
        char label[200];
        std::snprintf(label, sizeof label, "(TEXT h %g at %g deg, frame %g x %g)", c.height, c.angle, c.frameX,
                      c.frameY);
        boxes += std::to_string(index++) + " " + RedInkBox(ConvertToScreenPixels(TextEntityDrawing(c))) + " " +
                 label + "\n";
    }
    WriteText("textentities.boxes", boxes);
}

}  // namespace

// usage: crosscheck OUTDIR [DRAWING...]
int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: crosscheck OUTDIR [DRAWING...]\n");
        return 2;
    }
    outDir = argv[1];
    std::vector<std::string> drawings(argv + 2, argv + argc);
#ifndef _WIN32
    // A Windows host carries the lookup tables in its resources; here they
    // are registered.
    qz::RegisterFixedLookupResources();
#endif
    RunGdiSequence();
    RunTextEntities();
    RunDibExports();
    RunQuantiser();
    RunDrawingInfo(drawings);
    RunConversions(drawings);
    std::printf("crosscheck: %d results written to %s\n", written, outDir.c_str());
    return 0;
}
