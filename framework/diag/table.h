#ifndef KELVORD_FRAMEWORK_DIAG_TABLE_H
#define KELVORD_FRAMEWORK_DIAG_TABLE_H

#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace ext {

// A text table of fixed column widths for the status report:
//
//     ext::Table table(40, 10);
//     os << table << ext::delimeter;
//     os << table << ext::beginrow << "name" << ext::nextrow << "count" << ext::nextrow;
//     os << table << ext::beginrow << name << ext::nextrow << count << ext::nextrow;
//     os << table << ext::delimeter;
//
// Each cell is centred in its column ("|  ab |"); a text wider than its column
// is written whole and widens that row only. A row that a statement leaves
// unfinished is filled with blank cells when the statement ends.
class Table {
public:
    class Sentry;

    Table() = default;
    template <class... Widths>
    explicit Table(int first, Widths... rest)
    {
        add(first);
        (add(rest), ...);
    }

    void add(int width) { widths_.push_back(width); }
    void resetrow()
    {
        column_ = 0;
        rowOpen_ = false;
    }

    // Writes one cell; cells past the last column are dropped until resetrow().
    void row(std::ostream& os, const std::string& text);
    // "+---+--+": a delimiter row, after closing an unfinished row.
    void delimeter(std::ostream& os);
    // "|   |  |": an empty row, after closing an unfinished row.
    void gap(std::ostream& os);
    // Fills an unfinished row with blank cells.
    void finalize(std::ostream& os);

private:
    void line(std::ostream& os, char edge, char fill);

    std::vector<int> widths_;
    unsigned column_ = 0;
    bool rowOpen_ = false;
};

// Lives for one output statement: collects the text of the current cell and
// closes an unfinished row when the statement ends.
class Table::Sentry {
public:
    Sentry(std::ostream& os, Table& table) : os_(os), table_(table) {}
    ~Sentry() { table_.finalize(os_); }

    Sentry(const Sentry&) = delete;
    Sentry& operator=(const Sentry&) = delete;

    template <class T>
    Sentry& operator<<(const T& value)
    {
        cell_ << value;
        return *this;
    }
    Sentry& operator<<(Sentry& (*manipulator)(Sentry&)) { return manipulator(*this); }

    void endCell();
    void beginRow() { table_.resetrow(); }
    void delimiterRow() { table_.delimeter(os_); }

private:
    std::ostream& os_;
    Table& table_;
    std::ostringstream cell_;
};

inline Table::Sentry operator<<(std::ostream& os, Table& table)
{
    return Table::Sentry(os, table);
}

// Ends the current cell.
inline Table::Sentry& nextrow(Table::Sentry& sentry)
{
    sentry.endCell();
    return sentry;
}

// Starts a new row at the first column.
inline Table::Sentry& beginrow(Table::Sentry& sentry)
{
    sentry.beginRow();
    return sentry;
}

// Writes a delimiter row.
inline Table::Sentry& delimeter(Table::Sentry& sentry)
{
    sentry.delimiterRow();
    return sentry;
}

} // namespace ext

#endif
