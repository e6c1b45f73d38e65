// The pens and brushes of one drawing pass: one entry per (colour number,
// pen style), most recently used first, with flags that mirror what the DC
// holds so that no selection or text-colour call is repeated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include "drawing/drawing.h"
#include "platform/win32.h"

namespace qz {

enum PenCacheFlag : uint32_t {
    kPenSelected = 1,
    kBrushSelected = 2,
    kTextColourSet = 4,
};

struct PenCacheEntry {
    HPEN pen;
    HBRUSH brush;
    uint32_t flags;
    int32_t colour;  // resolved colour number, 0..255
    int32_t penStyle;  // PS_SOLID or PS_DOT
    int32_t penWidth;  // logical units, 1 for the classic hairline
    COLORREF rgb;      // what pen, brush and text draw with: the colour number's, or
                       // black for colour 7 on a light background
    PenCacheEntry *next;
    PenCacheEntry *prev;
};

// One block being drawn in place of its INSERT; frames form a stack,
// innermost first.
struct InsertFrame {
    const EntityNode *insert;
    PlaneTransform transform;  // the INSERT's own, composed with the outer one
    PlaneTransform outer;      // restored when the block is finished
    InsertFrame *next;
};

// The resolved colour number (0..255) and pen style of a node drawn inside
// the given frames.
int32_t ResolveColour(const EntityNode &node, const DxfDrawing &drawing, const InsertFrame *frames);
int32_t ResolvePenStyle(const EntityNode &node, const DxfDrawing &drawing,
                        const InsertFrame *frames);

class PenCache {
public:
    explicit PenCache(HDC dc) : dc_(dc) {}
    // Selects stock objects over any cached pen or brush, then deletes them.
    ~PenCache();
    PenCache(const PenCache &) = delete;
    PenCache &operator=(const PenCache &) = delete;

    // Brings the node's entry to the front, creating it when missing, and
    // returns its flags; -1 when there is no entry to draw with at all.
    int32_t FindPenEntry(const EntityNode &node, const DxfDrawing &drawing,
                         const InsertFrame *frames);
    // The same for a colour number, pen style and width already resolved,
    // drawn in the colour number's colour or in the one given.
    int32_t FindPenEntry(int32_t colour, int32_t penStyle, int32_t penWidth = 1);
    int32_t FindPenEntry(int32_t colour, int32_t penStyle, int32_t penWidth, COLORREF rgb);
    const PenCacheEntry &Front() const { return *first_; }

    void SelectPen();
    void UseNullBrush();
    void UseEntryBrush();
    void SetTextColour();

private:
    // At most one entry carries each flag; these point at it, so that
    // moving a flag costs no walk over the cache.
    PenCacheEntry *&HolderOf(uint32_t flag);
    void GiveFlag(PenCacheEntry *entry, uint32_t flag);
    void TakeFlag(uint32_t flag);

    // What tells entries apart: a drawing of many colours keeps hundreds of
    // entries, found through the index instead of a walk down the list.
    struct Key {
        int32_t colour, penStyle, penWidth;
        COLORREF rgb;
        bool operator==(const Key &) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key &k) const noexcept;
    };
    static bool Holds(const PenCacheEntry &entry, const Key &key);
    PenCacheEntry *Lookup(const Key &key);
    void MoveToFront(PenCacheEntry *entry);

    HDC dc_;
    // Every entry, while the index could take each one; else the list is
    // walked.
    std::unordered_map<Key, PenCacheEntry *, KeyHash> index_;
    bool indexed_ = true;
    PenCacheEntry *first_ = nullptr;
    PenCacheEntry *penHolder_ = nullptr;
    PenCacheEntry *brushHolder_ = nullptr;
    PenCacheEntry *textHolder_ = nullptr;
};

}  // namespace qz
