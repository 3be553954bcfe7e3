#pragma once
// The middle value of a range, for the estimates that one stray value must
// not move: of an odd number the middle one, of an even one the earlier of
// the middle two. Reorders the range.
#include <algorithm>

template <class T> T Lower_Median(T* first, T* last) {
    T* middle = first + (last - first - 1) / 2;
    std::nth_element(first, middle, last);
    return *middle;
}
