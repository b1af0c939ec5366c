/*
 * Checks the text ext::Table writes for rows streamed through it. Each statement starts with the
 * table, ext::beginrow opens a row, ext::nextrow closes the cell written since the last marker,
 * and ext::delimeter or gap() print a row spanning every column. Cells are centred in their column
 * width, with the odd blank on the right, and an open row is padded with blank cells when the
 * statement ends.
 */
#include "framework/diag/measure.h"
#include "framework/diag/table.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

TEST(Table, CentresEachCellWithTheOddBlankOnTheRight)
{
    ext::Table table(5, 4);
    std::ostringstream os;
    // Width 5 leaves 3 blanks around "ab": 1 goes left and 2 go right, while "xyz" in width 4 gets
    // its single blank on the right.
    os << table << ext::beginrow << "ab" << ext::nextrow << "xyz" << ext::nextrow;
    // Text longer than its column is written whole, so this row comes out wider than the others.
    os << table << ext::beginrow << "abcdefg" << ext::nextrow << "xyz" << ext::nextrow;
    os << table << ext::beginrow << "" << ext::nextrow << "wxyz" << ext::nextrow;
    EXPECT_EQ(os.str(), "| ab  |xyz |\n"
                        "|abcdefg|xyz |\n"
                        "|     |wxyz|\n");
}

TEST(Table, AStatementThatLeavesARowUnfinishedFillsItWithBlankCells)
{
    ext::Table table(3, 3, 3);
    std::ostringstream os;
    os << table << ext::beginrow << "a" << ext::nextrow;
    EXPECT_EQ(os.str(), "| a |   |   |\n");

    os.str("");
    // The trailing "b" has no closing nextrow, so the row shows only "a" and two blank cells.
    os << table << ext::beginrow << "a" << ext::nextrow << "b";
    EXPECT_EQ(os.str(), "| a |   |   |\n") << "text without nextrow is not a cell";
}

TEST(Table, CellsAfterACompleteRowAreDroppedUntilTheNextRowBegins)
{
    ext::Table table(2);
    std::ostringstream os;
    // The one-column row is complete after "x", so the next cell is dropped, and so is a cell in a
    // statement without beginrow.
    os << table << ext::beginrow << "x" << ext::nextrow << "dropped" << ext::nextrow;
    os << table << "still dropped" << ext::nextrow;
    os << table << ext::beginrow << "y" << ext::nextrow;
    EXPECT_EQ(os.str(), "|x |\n|y |\n");
}

TEST(Table, DelimiterAndGapRowsSpanEveryColumn)
{
    ext::Table table(3, 2);
    std::ostringstream os;
    os << table << ext::delimeter;
    table.gap(os);
    EXPECT_EQ(os.str(), "+---+--+\n|   |  |\n");

    os.str("");
    os << table << ext::beginrow << "a" << ext::nextrow << ext::delimeter;
    EXPECT_EQ(os.str(), "| a |  |\n+---+--+\n") << "a delimiter closes the open row first";

    // A table with no columns writes nothing for any marker or gap.
    ext::Table empty;
    os.str("");
    os << empty << ext::delimeter << ext::beginrow << "x" << ext::nextrow;
    empty.gap(os);
    EXPECT_EQ(os.str(), "");
}

TEST(Table, PrintsNumbersStringsAndMeasuresInTheReportsLayout)
{
    ext::Table table(8, 5, 30);
    Measure measure;
    std::ostringstream os;
    os << table << ext::delimeter;
    os << table << ext::beginrow << "name" << ext::nextrow << "fd" << ext::nextrow << "measure" << ext::nextrow;
    os << table << ext::delimeter;
    // "ctrl" in width 8 gets 2 blanks each side, and the 27-character measure text in width 30
    // gets 1 on the left and 2 on the right; the "tpkt" row, left with two cells, gets a blank
    // third.
    os << table << ext::beginrow << std::string("ctrl") << ext::nextrow << -1 << ext::nextrow << measure
       << ext::nextrow;
    os << table << ext::beginrow << "tpkt" << ext::nextrow << 42u << ext::nextrow;
    os << table << ext::delimeter;
    EXPECT_EQ(os.str(), "+--------+-----+------------------------------+\n"
                        "|  name  | fd  |           measure            |\n"
                        "+--------+-----+------------------------------+\n"
                        "|  ctrl  | -1  | min=0 max=0 avg=0 counter=0  |\n"
                        "|  tpkt  | 42  |                              |\n"
                        "+--------+-----+------------------------------+\n");
}

} // namespace
