// Recording a drawing into a memory metafile. The window is the drawing's
// raster rectangle: the tight box's top-left corner lands on the logical
// origin with y growing downwards, one drawing unit being `scale` logical
// units. No viewport is recorded; whoever plays the metafile chooses it.
//
// On a white background the window is first painted white (a white pen
// and brush, one rectangle) and colour 7 draws black; the classic metafile
// paints nothing, its player's background being black.
#include "drawing/drawing.h"
#include "drawing/descriptor.h"
#include "core/global_block.h"
#include "core/last_error.h"
#include "render/gdi_backend.h"
#include "render/raster_output.h"
#include "render/stages.h"
#include "render/render.h"

namespace qz {
namespace {

constexpr uint32_t kErrorCannotLock = 3;
constexpr int kDescriptorCannotLock = 8;

PlaneTransform DeviceTransform(const DxfDrawing &d) {
    PlaneTransform move, scale, device;
    TranslationTransform(move, -d.tightBox.xmin, -d.tightBox.ymax);
    ScaleTransform(scale, d.scale, -d.scale);
    ComposeTransforms(device, move, scale);
    return device;
}

void PaintWhite(HDC dc, const DxfDrawing &drawing) {
    SelectObject(dc, GetStockObject(WHITE_PEN));
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    Rectangle(dc, 0, 0, drawing.rasterRect[2] + 1, drawing.rasterRect[3] + 1);
    SelectObject(dc, GetStockObject(BLACK_PEN));
}

void DrawOnWhite(TDXF &job, HDC dc, const DxfDrawing &drawing, const PlaneTransform &device,
                 DxfDrawing *releasing) {
    bool finished;
    {
        GdiBackend gdi(dc, true);
        PassStyle style;
        style.background = 0xFFFFFF;  // what a WIPEOUT is filled with
        finished = DrawEntities(job, gdi, drawing, device, DrawLimits{}, style, releasing);
    }
    if (finished && job.progress) job.progress(100);
}

HMETAFILE Record(TDXF &job, const DxfDrawing &drawing, bool whiteBackground,
                 DxfDrawing *releasing) {
    const PlaneTransform device = DeviceTransform(drawing);
    HDC dc = CreateMetaFileA(nullptr);
    if (!dc) return nullptr;
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowOrgEx(dc, 0, 0, nullptr);
    SetWindowExtEx(dc, drawing.rasterRect[2], drawing.rasterRect[3], nullptr);
    SetTextAlign(dc, TA_BOTTOM);
    SetBkMode(dc, TRANSPARENT);
    if (whiteBackground) PaintWhite(dc, drawing);
    SelectObject(dc, GetStockObject(NULL_BRUSH));
    if (whiteBackground)
        DrawOnWhite(job, dc, drawing, device, releasing);
    else
        DrawEntities(job, dc, drawing, device, DrawLimits{}, releasing);
    return CloseMetaFile(dc);
}

}  // namespace

HMETAFILE RenderMetafile(TDXF &job, const DxfDrawing &drawing, bool whiteBackground) {
    return Record(job, drawing, whiteBackground, nullptr);
}

HMETAFILE RenderMetafileReleasing(TDXF &job, DxfDrawing &drawing, bool whiteBackground) {
    return Record(job, drawing, whiteBackground, &drawing);
}

HMETAFILE RenderMetafile(TDXF &job, const DxfDrawing &drawing) {
    return RenderMetafile(job, drawing, false);
}

int RenderDescriptor(TDXF &job, HGLOBAL descriptor, HMETAFILE *metafileOut, int32_t *extentsOut) {
    GlobalLockGuard lock(descriptor);
    auto *desc = lock.as<SourceDescriptor>();
    if (!desc) {
        RecordLastError(kErrorCannotLock);
        return kDescriptorCannotLock;
    }
    if (desc->drawing) {
        if (extentsOut) {
            for (int i = 0; i < 4; ++i) extentsOut[i] = desc->extents[i];
        }
        *metafileOut = RenderMetafile(job, *desc->drawing);
    }
    return *metafileOut ? 1 : -1;
}

}  // namespace qz
