#pragma once
// Thins a line to what the screen can show of it, column by column.
//
// Per pixel column of the length window it keeps the lowest and the highest point, with
// the column's first and last point so that the joins between columns stay where they
// were: at most four points, in the order they came. The points left of the window
// collapse into the last of them, which draws the segment that enters the window. Points arrive one
// at a time, with lengths that never fall, and only the last column changes.

#include <cstddef>
#include <vector>

namespace orv::chart {

struct Point {
    double x = 0.0;
    double y = 0.0;
    bool operator==(const Point&) const = default;
};

class ColumnDecimator {
public:
    // Columns one pixel wide from `windowStart`, `pixelsPerUnit` to a unit of x. Forgets
    // every point.
    void reset(double windowStart, double pixelsPerUnit);

    // Takes in a point whose x is not below the previous one's and returns the index of
    // the first point of points() that changed or came new.
    std::size_t append(Point p);

    [[nodiscard]] const std::vector<Point>& points() const noexcept { return points_; }

private:
    struct Taken {
        Point p;
        std::size_t order = 0;
    };
    static constexpr long long kBeforeWindow = -1;

    [[nodiscard]] long long columnOf(double x) const;
    void startColumn(long long column, Point p);

    double start_ = 0.0;
    double scale_ = 1.0;
    std::vector<Point> points_;
    std::size_t arrivals_ = 0;
    // The last column: its number, where its points begin, and the four that stand for it.
    bool open_ = false;
    long long column_ = 0;
    std::size_t columnBegin_ = 0;
    Taken first_, low_, high_, last_;
};

} // namespace orv::chart
