// Reads arbitrary bytes as a drawing, text or binary (by the sentinel, as
// the drawing reader decides), mixing ReadGroup, SkipGroups and push-back
// the way the section readers do, and touches every value handed out.
#include <cstdint>
#include <cstring>

#include "dxfinput/group_reader.h"
#include "dxfinput/name_table.h"
#include "dxfinput/source.h"
#include "core/job.h"

namespace {

volatile size_t sink;

void TouchGroup(const qz::GroupReader &r) {
    const qz::DxfGroup &g = r.group;
    if (g.kind == qz::kKindText) {
        sink = sink + std::strlen(g.value.text);
    } else if (g.kind >= qz::kKindName) {
        int32_t length = 0;
        const char *name = qz::NameOf(r.names, g.value.nameId, &length);
        if (name && length > 0) sink = sink + static_cast<unsigned char>(name[length - 1]);
    }
}

void ReadDrawing(qz::GroupReader &r, uint32_t choices) {
    // A text handed out lives until the next read or skip, so push-back
    // (which hands the same group out again) follows a read only.
    bool lastWasRead = false;
    for (;;) {
        choices = choices * 1103515245u + 12345u;
        int result;
        bool touch = true;
        switch ((choices >> 16) % 8) {
        case 0:
            result = qz::SkipGroups(r, -1);
            lastWasRead = touch = false;
            break;
        case 1:
            result = qz::SkipGroups(r, static_cast<int32_t>((choices >> 20) % 40));
            lastWasRead = false;
            break;
        case 2:
            if (lastWasRead) r.pushedBack = 1;
            result = qz::ReadGroup(r);
            lastWasRead = true;
            break;
        default:
            result = qz::ReadGroup(r);
            lastWasRead = true;
            break;
        }
        if (result != qz::kGroupRead) return;
        if (touch) TouchGroup(r);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size ? size : 1);
    if (!block) return 0;
    if (size) {
        std::memcpy(GlobalLock(block), data, size);
        GlobalUnlock(block);
    }
    {
        qz::TDXF job;
        qz::DxfSource *source = nullptr;
        if (qz::SetMemorySource(job, block, static_cast<uint32_t>(size)) == 1 &&
            qz::OpenSource(job, qz::kMemorySourceName, 0, &source) == 1) {
            qz::GroupReader r;
            r.names = qz::CreateNameTable();
            char head[qz::kBinarySentinelLength];
            int32_t got = qz::ReadSource(source, head, sizeof head);
            bool binary = got == qz::kBinarySentinelLength &&
                          std::memcmp(head, qz::kBinarySentinel, sizeof head) == 0;
            if (!binary) qz::SeekSource(source, -got, 1);
            if (r.names && qz::InitWindow(r, source, binary)) {
                if (!binary) r.terminatorWidth = qz::MeasureTerminatorWidth(r);
                uint32_t choices = static_cast<uint32_t>(size);
                if (size) choices ^= data[size - 1];
                ReadDrawing(r, choices);
            }
            qz::FreeNameTable(r.names);
            qz::CloseSource(source);
        }
    }
    GlobalFree(block);
    return 0;
}
