// In-place sort of a range by an unsigned key. The pivot is the element
// that ends the range's leading ascending run, and the range is split by
// moving a hole between the two ends (the classic "hole" partition).
// Items with equal keys come out in the order this method leaves them,
// which the palette passes rely on for their tie-breaks, so this is not
// interchangeable with std::sort. The smaller side is sorted by recursion
// and the larger by the loop, which keeps the stack shallow without
// changing any result (the two sides never touch).
#pragma once

#include <utility>

namespace qz {

template <class Item, class Key>
void RunPivotSort(Item *items, long first, long last, Key key) {
    while (first < last) {
        long i = first;
        while (i < last && key(items[i]) < key(items[i + 1])) ++i;
        if (i == last) return;

        Item pivot = std::move(items[i]);
        const auto pivotKey = key(pivot);
        long j = last;
        for (;;) {
            while (j != i && pivotKey < key(items[j])) --j;
            if (j == i) break;
            items[i] = std::move(items[j]);
            ++i;
            while (j != i && key(items[i]) < pivotKey) ++i;
            if (j == i) break;
            items[j] = std::move(items[i]);
            --j;
        }
        items[i] = std::move(pivot);

        long leftFirst = first, leftLast = j - 1, rightFirst = i + 1, rightLast = last;
        if (leftLast - leftFirst < rightLast - rightFirst) {
            if (j > first) RunPivotSort(items, leftFirst, leftLast, key);
            first = rightFirst;
        } else {
            if (i < last) RunPivotSort(items, rightFirst, rightLast, key);
            last = leftLast;
        }
    }
}

}  // namespace qz
