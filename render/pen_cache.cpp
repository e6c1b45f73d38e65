// Colour and line-style resolution and the pass's cache of pens and brushes.
//
// A node's colour comes from the node, from the innermost enclosing INSERT
// that gives one (BYBLOCK), or from its layer (BYLAYER, or no colour at
// all); a layer that is off carries its colour negated. The line style is
// dotted when the resolved line type has more than one dash. Entries are
// kept most recently used first, so a run of entities of one colour always
// hits the front entry; the flags say which entry's pen and brush the DC
// holds and whose colour its text colour is.
#include "render/pen_cache.h"

#include <new>
#include <utility>

namespace qz {
namespace {

constexpr int32_t kByBlock = 0;
constexpr int32_t kByLayer = 256;
constexpr int32_t kDefaultColour = 7;

// The node's layer, when its index names an entry of the layer table now
// held (a later LAYER table replaces an earlier one and may be shorter).
const LayerEntry *LayerOf(const EntityNode &node, const DxfDrawing &d) {
    if (node.layer < 0 || node.layer >= d.layerCount || !d.layers) return nullptr;
    return &d.layers[node.layer];
}

}  // namespace

int32_t ResolveColour(const EntityNode &node, const DxfDrawing &d, const InsertFrame *frames) {
    int64_t c = node.colour;
    if (c == kByBlock) {
        c = kDefaultColour;
        for (const InsertFrame *f = frames; f; f = f->next) {
            if (f->insert->colour != kByBlock) {
                c = f->insert->colour;
                break;
            }
        }
    }
    if (c == kByLayer || c == kNoColour) {
        const LayerEntry *layer = LayerOf(node, d);
        c = layer ? layer->colour : kDefaultColour;
    }
    if (c < 0) c = -c;  // a layer that is off
    // Numbers beyond the index table come only from malformed drawings.
    return c <= 255 ? static_cast<int32_t>(c) : kDefaultColour;
}

int32_t ResolvePenStyle(const EntityNode &node, const DxfDrawing &d, const InsertFrame *frames) {
    int32_t t = node.lineType;
    if (t == kLineTypeByBlock) {
        for (const InsertFrame *f = frames; f; f = f->next) {
            if (f->insert->lineType != kLineTypeByBlock) {
                t = f->insert->lineType;
                break;
            }
        }
    }
    if (t == kNoLineType) {
        if (const LayerEntry *layer = LayerOf(node, d)) t = layer->lineType;
    }
    if (t >= 0 && t < d.lineTypeCount && d.lineTypes && d.lineTypes[t].dashCount > 1)
        return PS_DOT;
    return PS_SOLID;
}

PenCache::~PenCache() {
    if (penHolder_) SelectObject(dc_, GetStockObject(BLACK_PEN));
    if (brushHolder_) SelectObject(dc_, GetStockObject(BLACK_BRUSH));
    while (first_) {
        PenCacheEntry *e = first_;
        first_ = e->next;
        if (e->pen) DeleteObject(e->pen);
        if (e->brush) DeleteObject(e->brush);
        delete e;
    }
}

int32_t PenCache::FindPenEntry(const EntityNode &node, const DxfDrawing &d,
                               const InsertFrame *frames) {
    return FindPenEntry(ResolveColour(node, d, frames), ResolvePenStyle(node, d, frames));
}

int32_t PenCache::FindPenEntry(int32_t colour, int32_t style, int32_t width) {
    return FindPenEntry(colour, style, width, kAciColors[static_cast<size_t>(colour)]);
}

size_t PenCache::KeyHash::operator()(const Key &k) const noexcept {
    uint64_t h = uint32_t(k.colour);
    h = h * 0x9E3779B97F4A7C15ull + uint32_t(k.penStyle);
    h = h * 0x9E3779B97F4A7C15ull + uint32_t(k.penWidth);
    h = h * 0x9E3779B97F4A7C15ull + k.rgb;
    return size_t(h ^ (h >> 29));
}

bool PenCache::Holds(const PenCacheEntry &e, const Key &key) {
    return e.colour == key.colour && e.penStyle == key.penStyle && e.penWidth == key.penWidth &&
           e.rgb == key.rgb;
}

PenCacheEntry *PenCache::Lookup(const Key &key) {
    // Entities of one colour mostly follow each other: the front entry
    // answers them without hashing.
    if (first_ && Holds(*first_, key)) return first_;
    if (indexed_) {
        auto it = index_.find(key);
        return it == index_.end() ? nullptr : it->second;
    }
    for (PenCacheEntry *e = first_; e; e = e->next)
        if (Holds(*e, key)) return e;
    return nullptr;
}

// Moving to the front keeps the flags: they describe the DC, and the
// entry's pen may still be the one selected.
void PenCache::MoveToFront(PenCacheEntry *e) {
    if (e == first_) return;
    e->prev->next = e->next;
    if (e->next) e->next->prev = e->prev;
    e->prev = nullptr;
    e->next = first_;
    first_->prev = e;
    first_ = e;
}

int32_t PenCache::FindPenEntry(int32_t colour, int32_t style, int32_t width, COLORREF rgb) {
    const Key key{colour, style, width, rgb};
    if (PenCacheEntry *found = Lookup(key)) {
        MoveToFront(found);
        return static_cast<int32_t>(found->flags);
    }
    auto *e = new (std::nothrow) PenCacheEntry{};
    if (!e) return first_ ? static_cast<int32_t>(first_->flags) : -1;
    e->pen = CreatePen(style, width, rgb);
    e->brush = CreateSolidBrush(rgb);
    e->colour = colour;
    e->penStyle = style;
    e->penWidth = width;
    e->rgb = rgb;
    e->next = first_;
    if (first_) first_->prev = e;
    first_ = e;
    if (indexed_) {
        try {
            index_.emplace(key, e);
        } catch (const std::bad_alloc &) {
            indexed_ = false;  // the list still holds every entry
            std::unordered_map<Key, PenCacheEntry *, KeyHash>().swap(index_);
        }
    }
    return 0;
}

PenCacheEntry *&PenCache::HolderOf(uint32_t flag) {
    return flag == kPenSelected ? penHolder_ : flag == kBrushSelected ? brushHolder_ : textHolder_;
}

void PenCache::GiveFlag(PenCacheEntry *entry, uint32_t flag) {
    PenCacheEntry *&holder = HolderOf(flag);
    if (holder) holder->flags &= ~flag;
    entry->flags |= flag;
    holder = entry;
}

void PenCache::TakeFlag(uint32_t flag) {
    PenCacheEntry *&holder = HolderOf(flag);
    if (holder) holder->flags &= ~flag;
    holder = nullptr;
}

void PenCache::SelectPen() {
    if (first_->flags & kPenSelected) return;
    if (!first_->pen || !SelectObject(dc_, first_->pen)) return;
    GiveFlag(first_, kPenSelected);
}

void PenCache::UseNullBrush() {
    if (!brushHolder_) return;
    if (!SelectObject(dc_, GetStockObject(NULL_BRUSH))) return;
    TakeFlag(kBrushSelected);
}

void PenCache::UseEntryBrush() {
    if (first_->flags & kBrushSelected) return;
    if (!first_->brush || !SelectObject(dc_, first_->brush)) return;
    GiveFlag(first_, kBrushSelected);
}

void PenCache::SetTextColour() {
    if (first_->flags & kTextColourSet) return;
    SetTextColor(dc_, first_->rgb);
    GiveFlag(first_, kTextColourSet);
}

}  // namespace qz
