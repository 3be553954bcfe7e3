#pragma once
// The line under every point of a run that lies highest at its middle: the
// edge of the points' lower hull over the middle of their x. Points that
// came late lie above it, and it follows those that came earliest, however
// many came late. The points `first` up to `last` (x rising) are read
// through `x(i)` and `y(i)`; at least two. Gives the indices of the edge's
// two ends. A hull kept point by point (Arrival_Rate's) uses its two steps.
#include <cstddef>
#include <utility>
#include <vector>

// Whether (cx, cy) lies above the line from (ax, ay) through (bx, by), x
// rising: where it does, b stays on the lower hull of the three.
inline bool Lies_Above(double ax, double ay, double bx, double by, double cx, double cy) {
    return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax) > 0;
}

// Of a lower hull's `size` points (at least two), their x read through
// `x(k)` and rising, the edge over the middle of their x: the index of its
// first end.
template <class X> std::size_t Middle_Edge(std::size_t size, X&& x) {
    const double middle = (x(0) + x(size - 1)) / 2;
    std::size_t edge = 1;
    while (edge + 1 < size && x(edge) < middle)
        ++edge;
    return edge - 1;
}

// The indices of the points' lower hull, x rising.
template <class X, class Y> std::vector<int> Lower_Hull(int first, int last, X&& x, Y&& y) {
    std::vector<int> hull;
    hull.reserve(static_cast<std::size_t>(last - first));
    for (int i = first; i < last; ++i) {
        while (hull.size() >= 2 && !Lies_Above(x(hull[hull.size() - 2]), y(hull[hull.size() - 2]),
                                               x(hull.back()), y(hull.back()), x(i), y(i)))
            hull.pop_back();
        hull.push_back(i);
    }
    return hull;
}

template <class X, class Y> std::pair<int, int> Lower_Hull_Edge(int first, int last, X&& x, Y&& y) {
    const std::vector<int> hull = Lower_Hull(first, last, x, y);
    const std::size_t edge = Middle_Edge(hull.size(), [&](std::size_t k) { return x(hull[k]); });
    return {hull[edge], hull[edge + 1]};
}
