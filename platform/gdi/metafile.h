// Recording calls into a standard Windows metafile.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <span>
#include <vector>

#include "platform/gdi/handle_map.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/page_block.h"

namespace qz::gdi {

// A metafile parameter: logical values are 16-bit in a metafile.
inline uint16_t W(int64_t v) { return uint16_t(int16_t(v)); }
inline uint16_t Low(uint32_t v) { return uint16_t(v & 0xFFFF); }
inline uint16_t High(uint32_t v) { return uint16_t(v >> 16); }

// Object table slots, handed out lowest free first as metafiles number
// them, in logarithmic time however many there are: the freed slots are a
// min-heap (a slot is released once, when its object leaves the table).
class SlotTable {
public:
    static constexpr size_t kMost = 0xFFFF;
    // The slot taken, or -1 when every slot is in use.
    int Take() {
        if (!freed_.empty()) {
            std::pop_heap(freed_.begin(), freed_.end(), std::greater<>());
            const size_t slot = freed_.back();
            freed_.pop_back();
            return int(slot);
        }
        return next_ < kMost ? int(next_++) : -1;
    }
    void Release(size_t slot) {
        if (slot >= next_) return;
        freed_.push_back(slot);
        std::push_heap(freed_.begin(), freed_.end(), std::greater<>());
    }
    size_t HighWater() const { return next_; }

private:
    std::vector<size_t> freed_;
    size_t next_ = 0;
};

class MetafileRecorder {
public:
    MetafileRecorder();
    ~MetafileRecorder();
    MetafileRecorder(const MetafileRecorder &) = delete;
    MetafileRecorder &operator=(const MetafileRecorder &) = delete;

    void Record(uint16_t function, std::initializer_list<uint16_t> params);
    void Record(uint16_t function, std::span<const uint16_t> params);
    // Writes the object's creation record the first time the metafile meets
    // it, then the selection. False for objects a metafile cannot hold.
    bool RecordSelect(const Object &object);
    // The complete metafile: header, records, end record. Once only: the
    // bytes are handed over as they were recorded.
    PageBlock Finish();

    // An object is being deleted: every metafile that holds it records the
    // deletion and frees its slot.
    static void ForgetEverywhere(const void *handle);

private:
    int SlotOf(const void *handle) const;
    int RecordCreation(const Object &object);
    void Append(uint16_t function, const uint16_t *params, size_t count);

    std::mutex mutex_;
    PageBlock bytes_;  // room for the header, then the records
    SlotTable slots_;
    HandleMap<int> slotOf_;  // the table slot of each object recorded
    uint32_t largestRecord_ = 0;
};

}  // namespace qz::gdi
