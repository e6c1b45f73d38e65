// The gdk-pixbuf loader module for DXF drawings (libpixbufloader-dxf.so).
//
// gdk-pixbuf finds the module through its loader cache, which records what
// fill_info declares: the MIME types, the extension and the signatures by
// which it recognises a DXF from its first bytes. It then calls the vtable
// fill_vtable sets: `load` for a whole file, or `begin_load`, any number of
// `load_increment`s and `stop_load` for bytes that arrive in pieces. A DXF
// has to be read whole before anything can be drawn (its extents decide the
// scale), so both paths gather the bytes and convert once, at the end:
// the size callback is asked then, and the picture is announced (prepared,
// then updated once for the whole area) when it is complete.
// The module side of gdk-pixbuf's headers, wherever they are first included.
#define GDK_PIXBUF_ENABLE_BACKEND
// The library's Win32 names first: glib then keeps their TRUE and FALSE.
#include "gdkpixbuf/dxf_picture.h"
#include "gdkpixbuf/gathered_bytes.h"

#include <gdk-pixbuf/gdk-pixbuf-io.h>

#include <cstdio>
#include <new>

namespace {

using qzpixbuf::GatheredBytes;

// The state of one incremental load, from begin_load to stop_load.
struct IncrementalLoad {
    GdkPixbufModuleSizeFunc sizeFunc;
    GdkPixbufModulePreparedFunc preparedFunc;
    GdkPixbufModuleUpdatedFunc updatedFunc;
    gpointer user;
    GatheredBytes bytes;
    bool refused = false;  // a piece could not be kept: nothing is drawn
};

void CallSizeFunc(int *width, int *height, void *user) {
    auto *load = static_cast<IncrementalLoad *>(user);
    load->sizeFunc(width, height, load->user);
}

bool Gather(GatheredBytes &bytes, const void *data, size_t count, GError **error) {
    switch (bytes.Add(data, count)) {
        case GatheredBytes::Append::kOk: return true;
        case GatheredBytes::Append::kTooLarge:
            g_set_error_literal(error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY,
                                "the drawing is larger than 1 GiB");
            return false;
        case GatheredBytes::Append::kNoMemory: break;
    }
    g_set_error_literal(error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY,
                        "not enough memory to hold the drawing");
    return false;
}

GdkPixbuf *LoadFile(FILE *f, GError **error) {
    GatheredBytes bytes;
    unsigned char chunk[64 * 1024];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        if (!Gather(bytes, chunk, n, error)) return nullptr;
    if (std::ferror(f)) {
        g_set_error_literal(error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_FAILED, "the file cannot be read");
        return nullptr;
    }
    return qzpixbuf::PictureOfDrawing(bytes, qzpixbuf::SizeRequest{}, error);
}

gpointer BeginLoad(GdkPixbufModuleSizeFunc sizeFunc, GdkPixbufModulePreparedFunc preparedFunc,
                   GdkPixbufModuleUpdatedFunc updatedFunc, gpointer user, GError **error) {
    auto *load = new (std::nothrow) IncrementalLoad{sizeFunc, preparedFunc, updatedFunc, user, {}, false};
    if (!load)
        g_set_error_literal(error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY,
                            "not enough memory to begin loading");
    return load;
}

gboolean LoadIncrement(gpointer context, const guchar *data, guint count, GError **error) {
    auto *load = static_cast<IncrementalLoad *>(context);
    if (load->refused) {
        g_set_error_literal(error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_FAILED, "the load has failed");
        return FALSE;
    }
    if (Gather(load->bytes, data, count, error)) return TRUE;
    load->refused = true;
    return FALSE;
}

// Ends the load whatever happens: the context is freed here. A load whose
// bytes were refused (gdk-pixbuf closes it after the failed write) draws
// nothing.
gboolean StopLoad(gpointer context, GError **error) {
    auto *load = static_cast<IncrementalLoad *>(context);
    if (load->refused) {
        delete load;
        g_set_error_literal(error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_FAILED, "the load has failed");
        return FALSE;
    }
    qzpixbuf::SizeRequest size;
    if (load->sizeFunc) {
        size.choose = CallSizeFunc;
        size.user = load;
    }
    GdkPixbuf *pixbuf = qzpixbuf::PictureOfDrawing(load->bytes, size, error);
    const bool drawn = pixbuf != nullptr;
    if (drawn) {
        if (load->preparedFunc) load->preparedFunc(pixbuf, nullptr, load->user);
        if (load->updatedFunc)
            load->updatedFunc(pixbuf, 0, 0, gdk_pixbuf_get_width(pixbuf), gdk_pixbuf_get_height(pixbuf),
                              load->user);
        g_object_unref(pixbuf);
    }
    delete load;
    return drawn ? TRUE : FALSE;
}

// Text DXF opens with group code 0 (padded to three columns or not, LF or
// CR LF) and SECTION; binary DXF with its 22-byte sentinel, whose last byte
// is NUL ('z' in the mask). A leading '*' in a mask lets the pattern match
// anywhere in the first bytes, for drawings that open with a 999 comment
// or a byte order mark.
GdkPixbufModulePattern kSignatures[] = {
    {const_cast<char *>("  0\nSECTION"), nullptr, 100},
    {const_cast<char *>("  0\r\nSECTION"), nullptr, 100},
    {const_cast<char *>(" 0\nSECTION"), nullptr, 100},
    {const_cast<char *>(" 0\r\nSECTION"), nullptr, 100},
    {const_cast<char *>("0\nSECTION"), nullptr, 100},
    {const_cast<char *>("0\r\nSECTION"), nullptr, 100},
    {const_cast<char *>("AutoCAD Binary DXF\r\n\x1a@"), const_cast<char *>("                     z"), 100},
    {const_cast<char *>("*0\nSECTION"), const_cast<char *>("*         "), 80},
    {const_cast<char *>("*0\r\nSECTION"), const_cast<char *>("*          "), 80},
    {nullptr, nullptr, 0},
};

const gchar *kMimeTypes[] = {"image/vnd.dxf", "image/x-dxf", nullptr};
const gchar *kExtensions[] = {"dxf", nullptr};

}  // namespace

extern "C" {

G_MODULE_EXPORT void fill_vtable(GdkPixbufModule *module) {
    module->load = LoadFile;
    module->begin_load = BeginLoad;
    module->stop_load = StopLoad;
    module->load_increment = LoadIncrement;
}

G_MODULE_EXPORT void fill_info(GdkPixbufFormat *info) {
    info->name = const_cast<gchar *>("dxf");
    info->signature = kSignatures;
    info->description = const_cast<gchar *>("DXF drawing");
    info->mime_types = const_cast<gchar **>(kMimeTypes);
    info->extensions = const_cast<gchar **>(kExtensions);
    info->flags = GDK_PIXBUF_FORMAT_SCALABLE;
    info->license = const_cast<gchar *>("other");
}

}  // extern "C"
