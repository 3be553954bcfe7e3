#pragma once
// The line under every point of a run that lies highest at its middle: the
// edge of the points' lower hull over the middle of their x. Points that
// came late lie above it, and it follows those that came earliest, however
// many came late. The points `first` up to `last` (x rising) are read
// through `x(i)` and `y(i)`; at least two. Gives the indices of the edge's
// two ends.
#include <cstddef>
#include <utility>
#include <vector>

template <class X, class Y> std::pair<int, int> Lower_Hull_Edge(int first, int last, X&& x, Y&& y) {
    std::vector<int> hull;
    hull.reserve(static_cast<std::size_t>(last - first));
    for (int i = first; i < last; ++i) {
        while (hull.size() >= 2) {
            const int a = hull[hull.size() - 2], b = hull.back();
            if ((x(b) - x(a)) * (y(i) - y(a)) - (y(b) - y(a)) * (x(i) - x(a)) > 0) break;
            hull.pop_back();
        }
        hull.push_back(i);
    }
    const double middle = (x(first) + x(last - 1)) / 2;
    std::size_t edge = 1;
    while (edge + 1 < hull.size() && x(hull[edge]) < middle)
        ++edge;
    return {hull[edge - 1], hull[edge]};
}
