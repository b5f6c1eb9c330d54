/*
 * Finds the column of each point and widens that column's extremes to take it in.
 */
#include "MinMaxColumns.h"

#include <algorithm>
#include <cmath>

MinMaxColumns::MinMaxColumns(double x0, double x1, int columns)
    : m_x0(x0)
    , m_x1(std::max(x0, x1))
    , m_columns(std::size_t(std::max(columns, 1))) {}

int MinMaxColumns::columnOf(double x) const {
    // Written as a negated range test so that a NaN x gives -1 too.
    if (!(x >= m_x0 && x <= m_x1)) return -1;
    const int n = int(m_columns.size());
    if (m_x1 == m_x0) return 0;
    // With 0 to 10 in 5 columns, x = 10 works out as 5 and is held to 4.
    return std::min(n - 1, int((x - m_x0) / (m_x1 - m_x0) * n));
}

double MinMaxColumns::columnStart(int i) const {
    return m_x0 + (m_x1 - m_x0) * i / double(m_columns.size());
}

void MinMaxColumns::add(double x, double y) {
    const int i = columnOf(x);
    if (i < 0 || std::isnan(y)) return;
    Column& c = m_columns[std::size_t(i)];
    c.min = c.count == 0 ? y : std::min(c.min, y);
    c.max = c.count == 0 ? y : std::max(c.max, y);
    ++c.count;
}
