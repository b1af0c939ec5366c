#ifndef KELVORD_FRAMEWORK_DIAG_HTML_STAT_H
#define KELVORD_FRAMEWORK_DIAG_HTML_STAT_H

#include <iosfwd>
#include <list>
#include <memory>
#include <string>

// Expands an HTML template from a tree of statistics objects.
//
// A value marker is a name between two "%" in the page's text: it is replaced
// by the value of that name, asked of the innermost open object first and then
// of the objects around it; a marker that no object answers stays as written.
// "%%" writes one "%". Inside a tag, from "<" to ">", "%" has no meaning.
//
// A section marker is the comment <!--GEN.name-->: the template text up to the
// matching <!--GEN.end--> is expanded for the sub-object of that name, or once
// per element of the collection of that name; a name that the current object
// does not answer, or an empty collection, skips the section. Any other tag or
// comment is copied unchanged.
//
// Values are HTML-escaped: the objects' texts are data, not markup.
namespace Stat {

// The text of one value, or nothing.
class Value {
public:
    Value() = default;
    explicit Value(const std::string& text) : mPresent(true), mText(text) {}

    explicit operator bool() const { return mPresent; }
    bool present() const { return mPresent; }
    const std::string& text() const { return mText; }

private:
    bool mPresent = false;
    std::string mText;
};

class IteratorBase;

// What the expander sees of a statistics object.
class Object {
public:
    virtual ~Object() = default;
    // An absent value when the object has none of that name.
    virtual Value statistics_value(const std::string& name) const = 0;
    // The child object of that name, or null.
    virtual Object* statistics_object(const std::string& name) const = 0;
    // An iterator over the collection of that name, or null.
    virtual std::unique_ptr<IteratorBase> statistics_iterator(const std::string& name) const = 0;
};

// A position in a collection of objects.
class IteratorBase {
public:
    virtual ~IteratorBase() = default;
    // Moves back to the first element; false when the collection cannot. The
    // expander does not rewind: it asks for a fresh iterator each time.
    virtual bool reset() { return false; }
    // True while the iterator stands on an element.
    virtual bool valid() const = 0;
    // Steps to the next element; false when there is none.
    virtual bool next() = 0;
    virtual Object& object() const = 0;
};

namespace Html {

// Expands the template read from `in` (which must be seekable: a collection's
// section is read again for every element) into `out`. Always true: nothing in
// a template is an error.
bool generateV1(Object& root, std::ostream& out, std::istream& in);

class GeneratorV1 {
public:
    struct Token {
        enum Type { section = 0, value = 1, end_of_input = 2 };
        Type type = end_of_input;
        std::string text;
    };

    GeneratorV1(Object& root, std::ostream& out, std::istream& in);
    GeneratorV1(const GeneratorV1&) = delete;
    GeneratorV1& operator=(const GeneratorV1&) = delete;

    bool generate();

private:
    using State = void (GeneratorV1::*)(char);

    // Expands up to the end of the innermost open section or of the input.
    bool generate_body();
    // Reads up to the next marker, writing the text before it.
    Token parse();
    void sub_object(Object& object);
    void sub_object(const std::string& name);
    void ignore_object();
    void put(char c);
    void put(const std::string& text);
    void put_escaped(const std::string& text);

    void next_input(State state);
    void next_output(State state);
    void next_state(State input, State output);
    void on_change_input_state(State from, State to);
    void on_change_output_state(State from, State to);

    void pinput_initial(char c);
    void pinput_section_open(char c);
    void pinput_section_body(char c);
    void pinput_section_comment1(char c);
    void pinput_section_comment2(char c);
    void pinput_section_obj_begin1(char c);
    void pinput_section_obj_begin2(char c);
    void pinput_section_obj_begin3(char c);
    void pinput_section_obj_begin4(char c);
    void pinput_section_obj_name(char c);
    void pinput_section_obj_name_end1(char c);
    void pinput_section_obj_name_end2(char c);
    void pinput_value_open(char c);
    void pinput_value_body(char c);
    void pinput_delayed_initial(char c);
    // An opening that turned out to be no marker: write what was held back.
    void not_a_marker();
    // Advances through "GEN." one expected character at a time.
    void expect(char c, char expected, State next);

    void poutput_pass(char c);
    void poutput_capture(char c);
    void poutput_ignore(char c);

    Object* mRoot;
    std::ostream& mOut;
    std::istream& mIn;
    std::list<Object*> mStack;
    Object* mCurrent;
    int mIgnoreDepth = 0;
    State mInput;
    State mOutput;
    Token mToken;
    bool mTokenComplete = false;
    std::string mCapture;
};

} // namespace Html
} // namespace Stat

#endif
