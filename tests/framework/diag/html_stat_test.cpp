/*
 * Tests Stat::Html::generateV1. It copies an HTML template, replaces %name% with escaped values,
 * and repeats <!--GEN.name--> ... <!--GEN.end--> sections for child objects and collections. Node
 * is a Stat::Object built on three maps. The fixture builds one tree: root with two children and a
 * three-row collection whose rows hold their own cell collections. Each parameter pairs a template
 * with the exact page expected from it.
 */
#include "framework/diag/html_stat.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A statistics object made of plain maps.
class Node : public Stat::Object {
public:
    std::map<std::string, std::string> values;
    std::map<std::string, Node*> children;
    std::map<std::string, std::vector<Node*>> collections;

    // A missing name gives a default-constructed Stat::Value, which the cases show the expander
    // treats as unanswered.
    Stat::Value statistics_value(const std::string& name) const override
    {
        auto found = values.find(name);
        return found == values.end() ? Stat::Value() : Stat::Value(found->second);
    }

    // The returned pointer is not owned by the caller, since the nodes live in the fixture;
    // nullptr means there is no such child.
    Stat::Object* statistics_object(const std::string& name) const override
    {
        auto found = children.find(name);
        return found == children.end() ? nullptr : found->second;
    }

    // An unknown name gives nullptr, while a known name gives an iterator over its stored vector,
    // which may be empty.
    std::unique_ptr<Stat::IteratorBase> statistics_iterator(const std::string& name) const override
    {
        auto found = collections.find(name);
        if (found == collections.end())
            return nullptr;
        return std::make_unique<Iterator>(found->second);
    }

private:
    class Iterator : public Stat::IteratorBase {
    public:
        // mNodes refers to the vector inside the owning Node's map, so the iterator must not
        // outlive that Node.
        explicit Iterator(const std::vector<Node*>& nodes) : mNodes(nodes) {}
        // The iterator starts on the first element, and next advances and reports whether it still
        // points at one; an empty vector is therefore invalid from the start.
        bool valid() const override { return mPosition < mNodes.size(); }
        bool next() override { return ++mPosition < mNodes.size(); }
        Stat::Object& object() const override { return *mNodes[mPosition]; }

    private:
        const std::vector<Node*>& mNodes;
        size_t mPosition = 0;
    };
};

struct ExpandCase {
    const char* what;
    const char* page;
    const char* expected;
};

// Makes gtest name each parameter by its description instead of dumping its bytes.
void PrintTo(const ExpandCase& c, std::ostream* out)
{
    *out << c.what;
}

class HtmlExpander : public ::testing::TestWithParam<ExpandCase> {
protected:
    HtmlExpander()
    {
        // Root and inner both define shared, so sections over inner test that inner values hide
        // outer ones; markup holds the five characters that the escaping case expects to be
        // replaced.
        root.values = {{"x", "1"}, {"name", "root"}, {"shared", "outer"},
                       {"markup", "<b>\"Tom\" & 'Jerry'</b>"}};
        inner.values = {{"shared", "inner"}, {"only", "i"}};
        dashed.values = {{"d", "dash"}};
        root.children = {{"inner", &inner}, {"a-b", &dashed}};
        for (int i = 0; i < 3; ++i)
            rows[i].values = {{"n", std::to_string(i + 1)}};
        cells[0].values = {{"c", "a"}};
        cells[1].values = {{"c", "b"}};
        cells[2].values = {{"c", "c"}};
        // Row 2 and the none collection are empty, so the cases can check that empty sections are
        // skipped.
        rows[0].collections["cells"] = {&cells[0], &cells[1]};
        rows[1].collections["cells"] = {};
        rows[2].collections["cells"] = {&cells[2]};
        root.collections["rows"] = {&rows[0], &rows[1], &rows[2]};
        root.collections["none"] = {};
    }

    Node root, inner, dashed, rows[3], cells[3];
};

TEST_P(HtmlExpander, FillsTheTemplate)
{
    std::istringstream in(GetParam().page);
    std::ostringstream out;
    // generateV1 returns true for every case, even a template cut off in the middle.
    EXPECT_TRUE(Stat::Html::generateV1(root, out, in));
    EXPECT_EQ(out.str(), GetParam().expected);
}

// Some rules worth noting. An unknown %name% stays as written, but a name cut off by the end of
// the input is dropped. A GEN.end at the outer level stops all output. A section with an unknown
// or empty name is skipped together with every section inside it. A section missing its end marker
// repeats to the end of the input.
INSTANTIATE_TEST_SUITE_P(Cases, HtmlExpander, ::testing::Values(
    ExpandCase{"a value", "a%x%b", "a1b"},
    ExpandCase{"a value nobody answers stays as written", "a%missing%b", "a%missing%b"},
    ExpandCase{"tags are kept around a value", "<p>%x%</p>", "<p>1</p>"},
    ExpandCase{"inside a tag % means nothing", "<a href=%x%>%x%", "<a href=%x%>1"},
    ExpandCase{"values are escaped", "<td>%markup%</td>",
               "<td>&lt;b&gt;&quot;Tom&quot; &amp; &#39;Jerry&#39;&lt;/b&gt;</td>"},
    ExpandCase{"%% is one percent sign", "100%% of %x%", "100% of 1"},
    ExpandCase{"inner values hide outer ones, missing ones come from outside",
               "<!--GEN.inner-->%shared%/%only%/%name%<!--GEN.end-->|%shared%",
               "inner/i/root|outer"},
    ExpandCase{"a section repeats per element",
               "[<!--GEN.rows--><i>%n%</i>,<!--GEN.end-->]", "[<i>1</i>,<i>2</i>,<i>3</i>,]"},
    ExpandCase{"nested collections",
               "<!--GEN.rows-->%n%:<!--GEN.cells-->%c%<!--GEN.end-->;<!--GEN.end-->.",
               "1:ab;2:;3:c;."},
    ExpandCase{"an empty collection skips its section and the sections inside",
               "[<!--GEN.none-->%n%<!--GEN.inner-->%only%<!--GEN.end--><!--GEN.end-->]", "[]"},
    ExpandCase{"an unknown name skips its section",
               "[<!--GEN.unknown-->%x%<!--GEN.rows-->%n%<!--GEN.end-->x<!--GEN.end-->]", "[]"},
    ExpandCase{"a single dash belongs to the name", "<!--GEN.a-b-->%d%<!--GEN.end-->", "dash"},
    ExpandCase{"text after -- up to > is skipped",
               "<!--GEN.inner-- note>%only%<!--GEN.end-->", "i"},
    ExpandCase{"other comments and declarations are copied",
               "<!DOCTYPE html><!-- plain --><!--GENX--><!--GEN>",
               "<!DOCTYPE html><!-- plain --><!--GENX--><!--GEN>"},
    ExpandCase{"end at the outer level ends the expansion", "a<!--GEN.end-->b%x%", "a"},
    ExpandCase{"a value cut off by the end is dropped", "tail %abc", "tail "},
    ExpandCase{"a section marker cut off by the end is dropped", "tail <!--GEN.x", "tail "},
    ExpandCase{"a collection without its end marker repeats to the end",
               "<!--GEN.rows-->%n%", "123"}));

} // namespace
