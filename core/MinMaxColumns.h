#pragma once

#include <cstdint>
#include <vector>

// Reduces a stream of (x, y) points to the least and the greatest y in each of a number of
// equal columns that span [x0, x1], so that a plot of any number of points draws at most
// two per pixel column and keeps every peak. Memory depends on the columns only.
class MinMaxColumns {
public:
    struct Column {
        double min = 0;
        double max = 0;
        std::uint64_t count = 0; // 0: the column received no point
    };

    // At least one column; x1 below x0 is taken as x0.
    MinMaxColumns(double x0, double x1, int columns);

    // Points with x outside [x0, x1], and NaN values, are left out.
    void add(double x, double y);
    // The column that x falls in, or -1 outside [x0, x1]. x1 itself is in the last column.
    int columnOf(double x) const;
    // x at the left edge of column i.
    double columnStart(int i) const;
    const std::vector<Column>& columns() const { return m_columns; }

private:
    double m_x0;
    double m_x1;
    std::vector<Column> m_columns;
};
