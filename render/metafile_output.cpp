// Recording a drawing into a memory metafile. The window is the drawing's
// raster rectangle: the tight box's top-left corner lands on the logical
// origin with y growing downwards, one drawing unit being `scale` logical
// units. No viewport is recorded; whoever plays the metafile chooses it.
#include "drawing/drawing.h"
#include "drawing/descriptor.h"
#include "core/global_block.h"
#include "core/last_error.h"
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

}  // namespace

HMETAFILE RenderMetafile(TDXF &job, const DxfDrawing &drawing) {
    const PlaneTransform device = DeviceTransform(drawing);
    HDC dc = CreateMetaFileA(nullptr);
    if (!dc) return nullptr;
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowOrgEx(dc, 0, 0, nullptr);
    SetWindowExtEx(dc, drawing.rasterRect[2], drawing.rasterRect[3], nullptr);
    SetTextAlign(dc, TA_BOTTOM);
    SetBkMode(dc, TRANSPARENT);
    SelectObject(dc, GetStockObject(NULL_BRUSH));
    DrawEntities(job, dc, drawing, device);
    return CloseMetaFile(dc);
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
