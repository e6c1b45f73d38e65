// The DXF loader module through the real gdk-pixbuf library: whole-file,
// sized and incremental loads of generated and corpus drawings, the
// thumbnailer, and bad input (which must end in a GError or a picture,
// never a crash or a leak; the sanitizer builds run these too).
// The module side of the headers too: the cache writer reads fill_info.
#define GDK_PIXBUF_ENABLE_BACKEND
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gdk-pixbuf/gdk-pixbuf-io.h>
#include <gmodule.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct Unref {
    void operator()(gpointer p) const { g_object_unref(p); }
};
using Pixbuf = std::unique_ptr<GdkPixbuf, Unref>;
using Loader = std::unique_ptr<GdkPixbufLoader, Unref>;

struct ErrorFree {
    void operator()(GError *e) const { g_error_free(e); }
};
using Error = std::unique_ptr<GError, ErrorFree>;

// A folder of the running test's own: ctest runs the tests side by side.
fs::path Scratch() {
    fs::path p = fs::path(QZDXF_SCRATCH) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(p);
    return p;
}

void WriteBytes(const fs::path &path, const std::string &bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string ReadBytes(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A text DXF of the given entity groups (each "code\nvalue\n"), without a
// header: the extents follow the entities.
std::string TextDxf(const std::string &entities, const std::string &newline = "\n") {
    std::string body = "  0\nSECTION\n  2\nENTITIES\n" + entities + "  0\nENDSEC\n  0\nEOF\n";
    if (newline == "\n") return body;
    std::string out;
    for (char c : body) {
        if (c == '\n') out += newline; else out += c;
    }
    return out;
}

std::string Line(double x1, double y1, double x2, double y2) {
    std::ostringstream s;
    s << "  0\nLINE\n  8\n0\n 10\n" << x1 << "\n 20\n" << y1 << "\n 11\n" << x2 << "\n 21\n" << y2 << "\n";
    return s.str();
}

std::string Circle(double x, double y, double r) {
    std::ostringstream s;
    s << "  0\nCIRCLE\n  8\n0\n 10\n" << x << "\n 20\n" << y << "\n 40\n" << r << "\n";
    return s.str();
}

// A frame 200 wide and 100 high with a circle in it: aspect 2:1.
std::string FrameDrawing(const std::string &newline = "\n") {
    return TextDxf(Line(0, 0, 200, 0) + Line(200, 0, 200, 100) + Line(200, 100, 0, 100) +
                       Line(0, 100, 0, 0) + Circle(100, 50, 40),
                   newline);
}

fs::path FrameFile() {
    const fs::path p = Scratch() / "frame.dxf";
    WriteBytes(p, FrameDrawing());
    return p;
}

bool SamePixels(GdkPixbuf *a, GdkPixbuf *b) {
    if (gdk_pixbuf_get_width(a) != gdk_pixbuf_get_width(b) ||
        gdk_pixbuf_get_height(a) != gdk_pixbuf_get_height(b) ||
        gdk_pixbuf_get_n_channels(a) != gdk_pixbuf_get_n_channels(b))
        return false;
    const int rowBytes = gdk_pixbuf_get_width(a) * gdk_pixbuf_get_n_channels(a);
    for (int y = 0; y < gdk_pixbuf_get_height(a); ++y)
        if (std::memcmp(gdk_pixbuf_get_pixels(a) + y * gdk_pixbuf_get_rowstride(a),
                        gdk_pixbuf_get_pixels(b) + y * gdk_pixbuf_get_rowstride(b), size_t(rowBytes)) != 0)
            return false;
    return true;
}

// Pixels that are not white.
long InkPixels(GdkPixbuf *p) {
    long ink = 0;
    const int n = gdk_pixbuf_get_n_channels(p);
    for (int y = 0; y < gdk_pixbuf_get_height(p); ++y) {
        const guchar *row = gdk_pixbuf_get_pixels(p) + y * gdk_pixbuf_get_rowstride(p);
        for (int x = 0; x < gdk_pixbuf_get_width(p); ++x)
            if (row[x * n] != 255 || row[x * n + 1] != 255 || row[x * n + 2] != 255) ++ink;
    }
    return ink;
}

// Feeds the bytes to a loader in chunks; the picture, or null with *error.
Pixbuf LoadInChunks(const std::string &bytes, size_t chunk, GError **error, const char *type = nullptr,
                    int width = 0, int height = 0) {
    Loader loader(type ? gdk_pixbuf_loader_new_with_type(type, error) : gdk_pixbuf_loader_new());
    if (!loader) return nullptr;
    if (width > 0) gdk_pixbuf_loader_set_size(loader.get(), width, height);
    for (size_t at = 0; at < bytes.size(); at += chunk) {
        const size_t n = std::min(chunk, bytes.size() - at);
        if (!gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar *>(bytes.data() + at), n,
                                     error)) {
            gdk_pixbuf_loader_close(loader.get(), nullptr);
            return nullptr;
        }
    }
    if (!gdk_pixbuf_loader_close(loader.get(), error)) return nullptr;
    GdkPixbuf *p = gdk_pixbuf_loader_get_pixbuf(loader.get());
    return Pixbuf(p ? GDK_PIXBUF(g_object_ref(p)) : nullptr);
}

std::vector<fs::path> CorpusDrawings() {
    std::vector<fs::path> found;
    std::error_code ec;
    for (const auto &e : fs::directory_iterator(QZDXF_CORPUS_DIR, ec)) {
        std::string ext = e.path().extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        if (ext == ".dxf") found.push_back(e.path());
    }
    std::sort(found.begin(), found.end());
    return found;
}

#define SKIP_WITHOUT_CORPUS(list)                                                      \
    if ((list).empty()) GTEST_SKIP() << "no corpus at " QZDXF_CORPUS_DIR

// ---------------------------------------------------------------------------

TEST(PixbufLoader, IsRegisteredForDxfTypesAndSniffsDrawings) {
    const fs::path frame = FrameFile();
    int w = 0, h = 0;
    GdkPixbufFormat *format = gdk_pixbuf_get_file_info(frame.c_str(), &w, &h);
    ASSERT_NE(format, nullptr);
    gchar *name = gdk_pixbuf_format_get_name(format);
    EXPECT_STREQ(name, "dxf");
    g_free(name);
    EXPECT_TRUE(gdk_pixbuf_format_is_scalable(format));
    gchar **mimes = gdk_pixbuf_format_get_mime_types(format);
    std::vector<std::string> types(mimes, mimes + g_strv_length(mimes));
    g_strfreev(mimes);
    EXPECT_EQ(types, (std::vector<std::string>{"image/vnd.dxf", "image/x-dxf"}));
    EXPECT_EQ(w, 1600);
    EXPECT_EQ(h, 800);

    // Recognised by the first bytes alone (a file without a name's hint):
    // padded or bare group code, LF or CR LF, a comment first, the binary
    // sentinel; text that does not look like DXF is not claimed. (The
    // size is known once the drawing is read, so each has a figure.)
    const struct {
        const char *what;
        std::string bytes;
        bool dxf;
    } cases[] = {
        {"padded, LF", FrameDrawing(), true},
        {"padded, CR LF", FrameDrawing("\r\n"), true},
        {"bare code", "0\nSECTION\n2\nENTITIES\n0\nPOINT\n8\n0\n10\n1\n20\n2\n0\nENDSEC\n0\nEOF\n", true},
        {"one space, CR LF", " 0\r\nSECTION\r\n 2\r\nENTITIES\r\n 0\r\nPOINT\r\n 8\r\n0\r\n10\r\n1\r\n20\r\n2\r\n"
                             " 0\r\nENDSEC\r\n 0\r\nEOF\r\n", true},
        {"comment first", "999\nmade by hand\n" + FrameDrawing(), true},
        {"binary", std::string("AutoCAD Binary DXF\r\n\x1a\0", 22) + std::string("\0SECTION\0", 9), true},
        {"plain text", "hello, this is not a drawing\n", false},
    };
    for (const auto &c : cases) {
        const fs::path p = Scratch() / "sniffed";
        WriteBytes(p, c.bytes);
        GdkPixbufFormat *f = gdk_pixbuf_get_file_info(p.c_str(), nullptr, nullptr);
        gchar *n = f ? gdk_pixbuf_format_get_name(f) : nullptr;
        EXPECT_EQ(n != nullptr && std::string(n) == "dxf", c.dxf) << c.what;
        g_free(n);
    }
}

TEST(PixbufLoader, LoadsWholeFilesAtTheirNaturalSizeOnWhite) {
    GError *raw = nullptr;
    Pixbuf p(gdk_pixbuf_new_from_file(FrameFile().c_str(), &raw));
    Error error(raw);
    ASSERT_TRUE(p) << (error ? error->message : "");
    EXPECT_EQ(gdk_pixbuf_get_width(p.get()), 1600);
    EXPECT_EQ(gdk_pixbuf_get_height(p.get()), 800);
    EXPECT_FALSE(gdk_pixbuf_get_has_alpha(p.get()));
    // White corners; the frame fitted to the height less the 16-pixel
    // margins (7.68 pixels a unit), so its left edge lies at x = 32, drawn
    // dark (colour 7 on white).
    const guchar *px = gdk_pixbuf_get_pixels(p.get());
    const int stride = gdk_pixbuf_get_rowstride(p.get());
    EXPECT_EQ(px[0], 255);
    EXPECT_EQ(px[799 * stride + 1599 * 3], 255);
    const guchar *mid = px + 400 * stride;
    EXPECT_LT(*std::min_element(mid + 31 * 3, mid + 34 * 3), 128) << "the frame's left edge";
    EXPECT_EQ(mid[20 * 3], 255);
    EXPECT_GT(InkPixels(p.get()), 3000);
}

TEST(PixbufLoader, LoadsAtTheSizeTheHostAsks) {
    const fs::path frame = FrameFile();
    const struct {
        int w, h;
        bool keep;
        int wantW, wantH;
    } cases[] = {{256, 256, true, 256, 128}, {100, 400, true, 100, 50}, {300, 300, false, 300, 300}};
    for (const auto &c : cases) {
        GError *raw = nullptr;
        Pixbuf p(gdk_pixbuf_new_from_file_at_scale(frame.c_str(), c.w, c.h, c.keep, &raw));
        Error error(raw);
        ASSERT_TRUE(p) << (error ? error->message : "");
        EXPECT_EQ(gdk_pixbuf_get_width(p.get()), c.wantW);
        EXPECT_EQ(gdk_pixbuf_get_height(p.get()), c.wantH);
        EXPECT_GT(InkPixels(p.get()), 0);
    }
}

TEST(PixbufLoader, IncrementalLoadsInAnyChunksGiveTheWholeFilesPixels) {
    std::vector<fs::path> files{FrameFile(), fs::path(QZDXF_EXAMPLES_DIR) / "house.dxf"};
    const fs::path binary = fs::path(QZDXF_CORPUS_DIR) / "ezdxf_bin_dxf_r2000.dxf";
    if (fs::exists(binary)) files.push_back(binary);
    for (const auto &file : files) {
        GError *raw = nullptr;
        Pixbuf whole(gdk_pixbuf_new_from_file(file.c_str(), &raw));
        Error wholeError(raw);
        ASSERT_TRUE(whole) << file << ": " << (wholeError ? wholeError->message : "");
        const std::string bytes = ReadBytes(file);
        for (size_t chunk : {size_t(1), size_t(7), size_t(4096)}) {
            raw = nullptr;
            Pixbuf pieces = LoadInChunks(bytes, chunk, &raw);
            Error error(raw);
            ASSERT_TRUE(pieces) << file << " in chunks of " << chunk << ": " << (error ? error->message : "");
            EXPECT_TRUE(SamePixels(whole.get(), pieces.get())) << file << " in chunks of " << chunk;
        }
    }
}

TEST(PixbufLoader, LoadsEveryCorpusDrawingOrSaysWhyNot) {
    const auto drawings = CorpusDrawings();
    SKIP_WITHOUT_CORPUS(drawings);
    int loaded = 0;
    for (const auto &d : drawings) {
        GError *raw = nullptr;
        Pixbuf p(gdk_pixbuf_new_from_file_at_size(d.c_str(), 256, 256, &raw));
        Error error(raw);
        if (p) {
            ++loaded;
            EXPECT_EQ(std::max(gdk_pixbuf_get_width(p.get()), gdk_pixbuf_get_height(p.get())), 256) << d;
        } else {
            ASSERT_TRUE(error) << d;
            // Refused by the library (its text and line), never unrecognised.
            EXPECT_TRUE(g_error_matches(error.get(), GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_CORRUPT_IMAGE))
                << d << ": " << error->message;
            EXPECT_EQ(std::string(error->message).rfind("DXF: ", 0), 0u) << d << ": " << error->message;
            std::printf("  not loaded: %s: %s\n", d.filename().c_str(), error->message);
        }
    }
    std::printf("  %d of %zu corpus drawings loaded\n", loaded, drawings.size());
    EXPECT_GT(loaded, 0);
}

TEST(PixbufLoader, RefusesBadInputWithAnError) {
    const std::string frame = FrameDrawing();
    const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x02\0\0\0\x90wS\xde", 33);
    const struct {
        const char *what;
        std::string bytes;
        GdkPixbufError code;
    } cases[] = {
        {"truncated in a group", frame.substr(0, frame.size() / 2 + 3), GDK_PIXBUF_ERROR_CORRUPT_IMAGE},
        {"a group code that is no number", "  0\nSECTION\n  2\nENTITIES\nxyz\nLINE\n", GDK_PIXBUF_ERROR_CORRUPT_IMAGE},
        {"PNG bytes", png, GDK_PIXBUF_ERROR_UNKNOWN_TYPE},
        {"nothing", "", GDK_PIXBUF_ERROR_CORRUPT_IMAGE},
    };
    for (const auto &c : cases) {
        GError *raw = nullptr;
        Pixbuf p = LoadInChunks(c.bytes, 4096, &raw, "dxf");
        Error error(raw);
        if (p) {
            // A drawing cut short may still be read as far as it goes.
            EXPECT_STREQ(c.what, "truncated in a group");
            continue;
        }
        ASSERT_TRUE(error) << c.what;
        EXPECT_TRUE(g_error_matches(error.get(), GDK_PIXBUF_ERROR, c.code)) << c.what << ": " << error->message;
    }
    // The library's text and the DXF line reach the host.
    GError *raw = nullptr;
    Pixbuf p = LoadInChunks("  0\nSECTION\n  2\nENTITIES\nxyz\nLINE\n", 4096, &raw, "dxf");
    Error error(raw);
    ASSERT_TRUE(error);
    EXPECT_STREQ(error->message, "DXF: 5: malformed group code");
}

TEST(PixbufLoader, DoesNotClaimAPictureOfAnotherTypeNamedDxf) {
    // A 1 x 1 PNG written by gdk-pixbuf itself, then renamed.
    Pixbuf dot(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 1, 1));
    gdk_pixbuf_fill(dot.get(), 0xff0000ff);
    const fs::path png = Scratch() / "dot.png", named = Scratch() / "dot.dxf";
    ASSERT_TRUE(gdk_pixbuf_save(dot.get(), png.c_str(), "png", nullptr, nullptr));
    fs::copy_file(png, named, fs::copy_options::overwrite_existing);
    GdkPixbufFormat *f = gdk_pixbuf_get_file_info(named.c_str(), nullptr, nullptr);
    ASSERT_NE(f, nullptr);
    gchar *name = gdk_pixbuf_format_get_name(f);
    EXPECT_STREQ(name, "png");
    g_free(name);
}

TEST(PixbufLoader, BoundsHugeDrawingsAndHugeRequests) {
    // Forty blocks, each inserting the one before twice: 2^40 lines if
    // drawn in full. The pass's block-work bound or the loader's drawing
    // budget cuts it short; a picture of what was drawn comes back.
    std::string blocks = "  0\nSECTION\n  2\nBLOCKS\n  0\nBLOCK\n  8\n0\n  2\nB0\n 70\n0\n 10\n0\n 20\n0\n" +
                         Line(0, 0, 1, 1) + "  0\nENDBLK\n";
    for (int i = 1; i <= 40; ++i) {
        const std::string name = "B" + std::to_string(i), inner = "B" + std::to_string(i - 1);
        blocks += "  0\nBLOCK\n  8\n0\n  2\n" + name + "\n 70\n0\n 10\n0\n 20\n0\n";
        for (int k = 0; k < 2; ++k)
            blocks += "  0\nINSERT\n  8\n0\n  2\n" + inner + "\n 10\n" + std::to_string(k) + "\n 20\n0\n";
        blocks += "  0\nENDBLK\n";
    }
    blocks += "  0\nENDSEC\n";
    const std::string bomb = blocks + "  0\nSECTION\n  2\nENTITIES\n  0\nINSERT\n  8\n0\n  2\nB40\n 10\n0\n 20\n0\n"
                                      "  0\nENDSEC\n  0\nEOF\n";
    GError *raw = nullptr;
    Pixbuf p = LoadInChunks(bomb, 4096, &raw, nullptr, 128, 128);
    Error error(raw);
    EXPECT_TRUE(p || error);

    // A host asking for a picture larger than 32767 pixels a side is told
    // there is no memory for it, before any is taken.
    raw = nullptr;
    Pixbuf huge = LoadInChunks(FrameDrawing(), 4096, &raw, "dxf", 1 << 20, 1 << 19);
    Error hugeError(raw);
    EXPECT_FALSE(huge);
    ASSERT_TRUE(hugeError);
    EXPECT_TRUE(g_error_matches(hugeError.get(), GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY));

    // Coordinates at the edge of a double draw nothing useful but safely.
    raw = nullptr;
    Pixbuf far = LoadInChunks(TextDxf(Line(-1e308, -1e308, 1e308, 1e308) + Circle(0, 0, 1e300)), 4096, &raw,
                              "dxf", 64, 64);
    Error farError(raw);
    EXPECT_TRUE(far || farError);
}

TEST(PixbufLoader, AbandonedLoadsEndCleanly) {
    const std::string frame = FrameDrawing();
    {  // Closed without a byte: gdk-pixbuf reports it, the module is never begun.
        Loader loader(gdk_pixbuf_loader_new());
        GError *raw = nullptr;
        EXPECT_FALSE(gdk_pixbuf_loader_close(loader.get(), &raw));
        Error error(raw);
        EXPECT_TRUE(error);
    }
    // A host cancels a load by closing it midway (gdk-pixbuf never tells a
    // module about a loader dropped unclosed, which it forbids): the half
    // drawing is read as far as it goes, or refused, and its bytes freed.
    {
        GError *raw = nullptr;
        Pixbuf p = LoadInChunks(frame.substr(0, frame.size() / 2), 7, &raw, "dxf");
        Error error(raw);
        EXPECT_TRUE(p || error);
    }
    {  // The host reads the size only (as gdk_pixbuf_get_file_info does).
        int w = 0, h = 0;
        const fs::path p = FrameFile();
        EXPECT_NE(gdk_pixbuf_get_file_info(p.c_str(), &w, &h), nullptr);
        EXPECT_EQ(w, 1600);
    }
}

int RunProgram(const std::vector<std::string> &argv, std::string *err = nullptr) {
    std::vector<gchar *> args;
    for (const auto &a : argv) args.push_back(const_cast<gchar *>(a.c_str()));
    args.push_back(nullptr);
    gchar *errText = nullptr;
    gint status = -1;
    GError *error = nullptr;
    if (!g_spawn_sync(nullptr, args.data(), nullptr, G_SPAWN_STDOUT_TO_DEV_NULL, nullptr, nullptr, nullptr,
                      &errText, &status, &error)) {
        if (err) *err = error->message;
        g_error_free(error);
        return -1;
    }
    if (err && errText) *err = errText;
    g_free(errText);
    return g_spawn_check_wait_status(status, nullptr) ? 0 : 1;
}

TEST(PixbufLoader, GdkPixbufThumbnailerDrawsThroughTheModule) {
#if QZDXF_WRITE_CACHE
    GTEST_SKIP() << "a sanitizer build's module cannot be opened by gdk-pixbuf-thumbnailer";
#endif
    if (std::string(QZDXF_THUMBNAILER).empty()) GTEST_SKIP() << "gdk-pixbuf-thumbnailer is not installed";
    const fs::path out = Scratch() / "frame-thumbnail.png";
    fs::remove(out);
    std::string err;
    ASSERT_EQ(RunProgram({QZDXF_THUMBNAILER, "-s", "128", FrameFile().string(), out.string()}, &err), 0) << err;
    GError *raw = nullptr;
    Pixbuf p(gdk_pixbuf_new_from_file(out.c_str(), &raw));
    Error error(raw);
    ASSERT_TRUE(p) << (error ? error->message : "");
    EXPECT_EQ(gdk_pixbuf_get_width(p.get()), 128);
    EXPECT_EQ(gdk_pixbuf_get_height(p.get()), 64);
    EXPECT_GT(InkPixels(p.get()), 0);
}

#if QZDXF_WRITE_CACHE
// The lines gdk-pixbuf-query-loaders writes for the module, made from its
// fill_info (for builds whose module that program cannot open).
void WriteLoaderCache(const char *module, const char *cache) {
    GModule *m = g_module_open(module, G_MODULE_BIND_LOCAL);
    if (!m) {
        std::fprintf(stderr, "cannot open %s: %s\n", module, g_module_error());
        std::exit(1);
    }
    void (*fillInfo)(GdkPixbufFormat *) = nullptr;
    if (!g_module_symbol(m, "fill_info", reinterpret_cast<gpointer *>(&fillInfo))) std::exit(1);
    GdkPixbufFormat info{};
    fillInfo(&info);
    std::string text;
    auto quoted = [](const char *s) {
        gchar *e = g_strescape(s, "");
        std::string q = std::string("\"") + e + "\" ";
        g_free(e);
        return q;
    };
    text += quoted(module) + "\n";
    text += quoted(info.name) + std::to_string(info.flags) + " " + quoted("gdk-pixbuf") +
            quoted(info.description) + quoted(info.license) + "\n";
    for (gchar **t = info.mime_types; *t; ++t) text += quoted(*t);
    text += "\"\"\n";
    for (gchar **t = info.extensions; *t; ++t) text += quoted(*t);
    text += "\"\"\n";
    for (GdkPixbufModulePattern *s = info.signature; s->prefix; ++s)
        text += quoted(s->prefix) + quoted(s->mask ? s->mask : "") + std::to_string(s->relevance) + "\n";
    text += "\n";
    // Kept loaded, as gdk-pixbuf keeps its modules: the library inside
    // holds process-long state that unloading would orphan.
    g_module_make_resident(m);
    // Test programs run side by side: each writes its own file and renames
    // it over the cache, so none reads a half-written one.
    const std::string mine = std::string(cache) + "." + std::to_string(getpid());
    WriteBytes(mine, text);
    fs::rename(mine, cache);
}
#endif

}  // namespace

int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
#if QZDXF_WRITE_CACHE
    WriteLoaderCache(QZDXF_LOADER_MODULE, QZDXF_LOADER_CACHE);
#endif
    // Only this build's module (and gdk-pixbuf's built-in loaders), and the
    // DXF MIME types before the system's.
    g_setenv("GDK_PIXBUF_MODULE_FILE", QZDXF_LOADER_CACHE, TRUE);
    const char *system = g_getenv("XDG_DATA_DIRS");
    const std::string dirs = std::string(QZDXF_TEST_DATA_DIR) + ":" +
                             (system && *system ? system : "/usr/local/share:/usr/share");
    g_setenv("XDG_DATA_DIRS", dirs.c_str(), TRUE);
    return RUN_ALL_TESTS();
}
