// The handle table's map from handles to objects: open addressing with
// linear probing over a power-of-two array.
//
// Every GDI call looks its DC and objects up here, so a lookup must be a
// few instructions, not a node walk and a division by a prime as in a
// general hash map. Handles are serial numbers eight apart, so the serial
// (handle / 8) times the golden ratio's 64-bit fraction, keeping the top
// bits, spreads them over the array ("Fibonacci hashing"); an entry then
// sits at its home slot or in the first free slot after it.
//
// - The array is kept at most half full, so a probe ends after a slot or
//   two. It doubles when an insertion would pass that.
// - A removal leaves no marker behind: the entries after the freed slot,
//   up to the next empty one, move back into it when their home allows
//   ("backward shift"), so a long-lived table of creations and deletions
//   never fills with dead slots.
// - Handle 0 is never stored; it marks an empty slot.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace qz::gdi {

template <class Value>
class HandleMap {
public:
    // The value stored for the handle, or null.
    Value *Find(uintptr_t handle) {
        const size_t i = IndexOf(handle);
        return i == kNone ? nullptr : &slots_[i].value;
    }
    const Value *Find(uintptr_t handle) const {
        const size_t i = IndexOf(handle);
        return i == kNone ? nullptr : &slots_[i].value;
    }

    // Stores a handle not yet in the map. May throw std::bad_alloc, and
    // then leaves the map as it was.
    void Insert(uintptr_t handle, Value value) {
        if ((count_ + 1) * 2 > slots_.size()) Grow();
        size_t i = Home(handle);
        while (slots_[i].handle != 0) i = Next(i);
        slots_[i].handle = handle;
        slots_[i].value = std::move(value);
        ++count_;
    }

    // Takes the handle's value out of the map; false when it is not there.
    bool Erase(uintptr_t handle, Value *out) {
        size_t hole = IndexOf(handle);
        if (hole == kNone) return false;
        *out = std::move(slots_[hole].value);
        for (size_t j = Next(hole); slots_[j].handle != 0; j = Next(j)) {
            // The entry at j may fill the hole unless its home lies
            // cyclically after the hole, up to j.
            const size_t home = Home(slots_[j].handle);
            const bool staysPut = hole < j ? (home > hole && home <= j) : (home > hole || home <= j);
            if (staysPut) continue;
            slots_[hole] = std::move(slots_[j]);
            hole = j;
        }
        slots_[hole].handle = 0;
        slots_[hole].value = Value();
        --count_;
        return true;
    }

private:
    struct Slot {
        uintptr_t handle = 0;
        Value value{};
    };
    static constexpr size_t kNone = SIZE_MAX;

    size_t IndexOf(uintptr_t handle) const {
        if (slots_.empty() || handle == 0) return kNone;
        for (size_t i = Home(handle);; i = Next(i)) {
            if (slots_[i].handle == handle) return i;
            if (slots_[i].handle == 0) return kNone;
        }
    }

    size_t Home(uintptr_t handle) const {
        return static_cast<size_t>(((uint64_t(handle) >> 3) * 0x9E3779B97F4A7C15ull) >> shift_);
    }
    size_t Next(size_t i) const { return (i + 1) & (slots_.size() - 1); }

    void Grow() {
        const size_t capacity = slots_.empty() ? 64 : slots_.size() * 2;
        std::vector<Slot> old(capacity);  // the only step that may throw
        old.swap(slots_);
        shift_ = 64;
        for (size_t c = capacity; c > 1; c >>= 1) --shift_;
        for (Slot &s : old) {
            if (s.handle == 0) continue;
            size_t i = Home(s.handle);
            while (slots_[i].handle != 0) i = Next(i);
            slots_[i] = std::move(s);
        }
    }

    std::vector<Slot> slots_;  // empty, or a power of two long
    size_t count_ = 0;
    int shift_ = 64;
};

}  // namespace qz::gdi
