/*
 * Draws a fixed-width text table cell by cell: row() writes one centred cell and ends the line
 * after the last column, while line() first pads an open row through finalize() and then draws a
 * full-width border. Sentry::endCell passes its collected text to row() and empties its buffer.
 */
#include "framework/diag/table.h"

#include <algorithm>

namespace ext {

void Table::row(std::ostream& os, const std::string& text)
{
    if (column_ >= widths_.size())
        return;
    rowOpen_ = true;
    long width = widths_[column_];
    // Width 5 and "ab" give spare 3: one blank before, two after; a text wider than its column
    // gives 0 and is written whole.
    long spare = width - std::min(long(text.size()), width);
    // The odd blank goes to the right.
    os << '|' << std::string(size_t(spare / 2), ' ') << text << std::string(size_t((spare + 1) / 2), ' ');
    if (++column_ == widths_.size()) {
        os << '|' << std::endl;
        rowOpen_ = false;
    }
}

void Table::line(std::ostream& os, char edge, char fill)
{
    finalize(os);
    if (widths_.empty())
        return;
    for (int width : widths_)
        os << edge << std::string(size_t(std::max(width, 0)), fill);
    os << edge << std::endl;
}

void Table::delimeter(std::ostream& os)
{
    line(os, '+', '-');
}

void Table::gap(std::ostream& os)
{
    line(os, '|', ' ');
}

void Table::finalize(std::ostream& os)
{
    // Each blank cell advances column_ until the row closes.
    while (rowOpen_ && column_ < widths_.size())
        row(os, " ");
}

void Table::Sentry::endCell()
{
    table_.row(os_, cell_.str());
    cell_.str(std::string());
}

} // namespace ext
