/*
 * Checks the reduction of a stream of points to a minimum, a maximum and a count for each of
 * several equal columns along x. Points are added one at a time in any order, and the columns are
 * read afterwards. The tests concentrate on the edges: the end of the span, a span of zero length,
 * values outside it, NaN, infinities and a request for no columns.
 */
#include "MinMaxColumns.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

struct Point {
    double x, y;
};

struct ColumnCase {
    const char* name;
    double x0, x1;
    int columns;
    std::vector<Point> points;
    // min, max and count of each column, in order
    std::vector<MinMaxColumns::Column> expected;
};

TEST(MinMaxColumns, KeepsTheExtremesOfEachColumn) {
    // Two columns over 0 to 10 meet at 5, and a point on that border belongs to the right one. So
    // {5, 6} and {10, 7} both land in the second column, giving min 6, max 7 and count 2.
    const ColumnCase cases[] = {
        {"one point per column",
         0,
         4,
         4,
         {{0, 1}, {1, 2}, {2, 3}, {3, 4}},
         {{1, 1, 1}, {2, 2, 1}, {3, 3, 1}, {4, 4, 1}}},
        {"many points share a column, in any order",
         0,
         10,
         2,
         {{1, 5}, {2, -3}, {3, 9}, {4, 0}, {6, 1}},
         {{-3, 9, 4}, {1, 1, 1}}},
        {"the end of the span falls in the last column",
         0,
         10,
         2,
         {{10, 7}, {5, 6}},
         {{0, 0, 0}, {6, 7, 2}}},
        {"outside the span and NaN are left out",
         0,
         10,
         1,
         {{-1, 1}, {11, 2}, {5, NAN}, {5, 3}},
         {{3, 3, 1}}},
        {"a span of one instant is one column",
         5,
         5,
         3,
         {{5, 1}, {5, 2}, {6, 9}},
         {{1, 2, 2}, {0, 0, 0}, {0, 0, 0}}},
        {"infinities are kept",
         0,
         1,
         1,
         {{0, INFINITY}, {1, -INFINITY}},
         {{-INFINITY, INFINITY, 2}}},
    };
    for (const auto& c : cases) {
        MinMaxColumns columns(c.x0, c.x1, c.columns);
        for (const Point& p : c.points)
            columns.add(p.x, p.y);
        ASSERT_EQ(columns.columns().size(), c.expected.size()) << c.name;
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            const auto& got = columns.columns()[i];
            EXPECT_EQ(got.count, c.expected[i].count) << c.name << ", column " << i;
            // The min and max of an empty column are not compared, so the zeros in the table are
            // mere fillers there.
            if (got.count == 0) continue;
            EXPECT_EQ(got.min, c.expected[i].min) << c.name << ", column " << i;
            EXPECT_EQ(got.max, c.expected[i].max) << c.name << ", column " << i;
        }
    }
}

TEST(MinMaxColumns, ColumnsSplitTheSpanEvenly) {
    // The columns are 100 / 4 = 25 wide: column 3 starts at 100 + 3 * 25 = 175, and 125 already
    // belongs to column 1. A position outside the span, or NaN, gives -1.
    const MinMaxColumns columns(100, 200, 4);
    EXPECT_EQ(columns.columnStart(0), 100);
    EXPECT_EQ(columns.columnStart(3), 175);
    EXPECT_EQ(columns.columnOf(124.9), 0);
    EXPECT_EQ(columns.columnOf(125), 1);
    EXPECT_EQ(columns.columnOf(99.9), -1);
    EXPECT_EQ(columns.columnOf(NAN), -1);
    EXPECT_EQ(MinMaxColumns(0, 1, 0).columns().size(), 1u); // never no column
}

} // namespace
