/*
 * Expands a template by pairing a character-level lexer with a recursive expander. parse() feeds
 * each input character through two member-function-pointer states: the input state recognises
 * "%name%" and "<!--GEN.name-->" markers, and the output state either writes the character or
 * holds it in mCapture until the marker is decided. generate_body() consumes the tokens, looking
 * values up along mStack from the innermost object outward, and recurses through sub_object() for
 * each section until its "end" marker. mIgnoreDepth suppresses all writing while a section nobody
 * answers is read through.
 */
#include "framework/diag/html_stat.h"

#include <istream>
#include <ostream>

namespace Stat {
namespace Html {

bool generateV1(Object& root, std::ostream& out, std::istream& in)
{
    GeneratorV1 generator(root, out, in);
    return generator.generate();
}

GeneratorV1::GeneratorV1(Object& root, std::ostream& out, std::istream& in)
    : mRoot(&root),
      mOut(out),
      mIn(in),
      mCurrent(&root),
      mInput(&GeneratorV1::pinput_initial),
      mOutput(&GeneratorV1::poutput_pass)
{
    // Seeding the stack with the root lets every value lookup reach it and keeps mStack.back()
    // valid after the last section pops.
    mStack.push_back(mRoot);
}

bool GeneratorV1::generate()
{
    mIgnoreDepth = 0;
    return generate_body();
}

// ---- expansion -----------------------------------------------------------------

bool GeneratorV1::generate_body()
{
    for (;;) {
        const Token token = parse();
        switch (token.type) {
        case Token::end_of_input:
            return true;

        case Token::value: {
            bool answered = false;
            // Walks from the innermost open object outward and stops at the first one that has a
            // value of that name.
            for (auto object = mStack.rbegin(); object != mStack.rend() && !answered; ++object) {
                const Value value = (*object)->statistics_value(token.text);
                if (value) {
                    put_escaped(value.text());
                    answered = true;
                }
            }
            // mCapture still holds the whole marker, delimiters included, so an unanswered
            // "%rate%" is written back as "%rate%".
            if (!answered)
                put(mCapture);
            break;
        }

        case Token::section: {
            // "end" closes the innermost section: returning here ends the sub_object() call that
            // opened it.
            if (token.text == "end")
                return true;
            // A name is tried as a collection first; only when no iterator comes back is it looked
            // up as a child object.
            std::unique_ptr<IteratorBase> it = mCurrent->statistics_iterator(token.text);
            if (!it) {
                sub_object(token.text);
            } else if (!it->valid()) {
                ignore_object();
            } else {
                // The position just after the section marker, where every element's pass through
                // the section body starts again.
                const std::istream::pos_type start = mIn.tellg();
                sub_object(it->object());
                // Each later element re-reads the same body; after the last pass the stream stands
                // past that section's end marker.
                if (it->next()) {
                    while (it->valid()) {
                        // A section without its end marker ran to the end of
                        // the input and left the stream failed: clear that, or
                        // the later elements would read nothing.
                        mIn.clear();
                        mIn.seekg(start);
                        sub_object(it->object());
                        it->next();
                    }
                }
            }
            break;
        }
        }
    }
}

void GeneratorV1::sub_object(Object& object)
{
    // Push and set current before expanding, then pop and restore current from the new top, so the
    // outer object answers again after the end marker.
    mStack.push_back(&object);
    mCurrent = &object;
    generate_body();
    mStack.pop_back();
    mCurrent = mStack.back();
}

void GeneratorV1::sub_object(const std::string& name)
{
    if (Object* child = mCurrent->statistics_object(name))
        sub_object(*child);
    else
        ignore_object();
}

void GeneratorV1::ignore_object()
{
    // Stands in for a section nobody answers: everything inside, nested
    // sections too, is read and nothing is written.
    class UnknownObject : public Object {
    public:
        Value statistics_value(const std::string&) const override { return Value(); }
        Object* statistics_object(const std::string&) const override { return nullptr; }
        std::unique_ptr<IteratorBase> statistics_iterator(const std::string&) const override
        {
            return nullptr;
        }
    };

    // mIgnoreDepth counts nested skips: writing resumes only when the outermost skipped section
    // has ended.
    UnknownObject unknown;
    ++mIgnoreDepth;
    // The unknown object answers nothing, so nested sections inside also go through
    // ignore_object() and their end markers stay balanced.
    sub_object(unknown);
    --mIgnoreDepth;
}

void GeneratorV1::put(char c)
{
    if (mIgnoreDepth == 0)
        mOut.put(c);
}

void GeneratorV1::put(const std::string& text)
{
    if (mIgnoreDepth == 0)
        mOut << text;
}

void GeneratorV1::put_escaped(const std::string& text)
{
    if (mIgnoreDepth != 0)
        return;
    for (char c : text) {
        switch (c) {
        // Example: "a<b" is written as "a&lt;b".
        case '&': mOut << "&amp;"; break;
        case '<': mOut << "&lt;"; break;
        case '>': mOut << "&gt;"; break;
        case '"': mOut << "&quot;"; break;
        case '\'': mOut << "&#39;"; break;
        default: mOut.put(c); break;
        }
    }
}

// ---- lexer -----------------------------------------------------------------------

GeneratorV1::Token GeneratorV1::parse()
{
    // Each call starts in plain text with pass-through output; the states are set directly rather
    // than through next_state(), so the change hooks do not run here.
    mInput = &GeneratorV1::pinput_initial;
    mOutput = &GeneratorV1::poutput_pass;
    mToken = Token();
    mTokenComplete = false;
    mCapture.clear();

    for (int next = mIn.get(); next != std::char_traits<char>::eof(); next = mIn.get()) {
        const char c = static_cast<char>(next);
        // The input state runs first, so the state it picks for this character
        // already decides where the character is written.
        (this->*mInput)(c);
        (this->*mOutput)(c);
        if (mTokenComplete)
            return mToken;
    }
    // Input ran out: a default Token is end_of_input, which ends every open generate_body() level
    // in turn.
    return Token();
}

void GeneratorV1::next_input(State state)
{
    if (state == mInput)
        return;
    on_change_input_state(mInput, state);
    mInput = state;
}

void GeneratorV1::next_output(State state)
{
    if (state == mOutput)
        return;
    on_change_output_state(mOutput, state);
    mOutput = state;
}

void GeneratorV1::next_state(State input, State output)
{
    next_input(input);
    next_output(output);
}

void GeneratorV1::on_change_input_state(State, State) {}

void GeneratorV1::on_change_output_state(State, State to)
{
    // Entering capture empties the buffer, so mCapture holds only the marker now being read.
    if (to == &GeneratorV1::poutput_capture)
        mCapture.clear();
}

void GeneratorV1::pinput_initial(char c)
{
    if (c == '<')
        next_state(&GeneratorV1::pinput_section_open, &GeneratorV1::poutput_capture);
    else if (c == '%')
        next_state(&GeneratorV1::pinput_value_open, &GeneratorV1::poutput_capture);
}

void GeneratorV1::not_a_marker()
{
    // Example "<b>": '<' sits in mCapture, 'b' fails the '!' check, this writes "<", then
    // pass-through output writes 'b' and everything up to '>'.
    put(mCapture);
    next_state(&GeneratorV1::pinput_section_body, &GeneratorV1::poutput_pass);
}

void GeneratorV1::expect(char c, char expected, State next)
{
    if (c == expected)
        next_input(next);
    else
        not_a_marker();
}

void GeneratorV1::pinput_section_open(char c)
{
    expect(c, '!', &GeneratorV1::pinput_section_comment1);
}

void GeneratorV1::pinput_section_body(char c)
{
    // Only ">" leaves the tag; until then every character is passed through unexamined.
    if (c == '>')
        next_input(&GeneratorV1::pinput_initial);
}

void GeneratorV1::pinput_section_comment1(char c)
{
    expect(c, '-', &GeneratorV1::pinput_section_comment2);
}

void GeneratorV1::pinput_section_comment2(char c)
{
    if (c != '-') {
        not_a_marker();
        return;
    }
    mToken.type = Token::section;
    mToken.text.clear();
    next_input(&GeneratorV1::pinput_section_obj_begin1);
}

void GeneratorV1::pinput_section_obj_begin1(char c)
{
    expect(c, 'G', &GeneratorV1::pinput_section_obj_begin2);
}

void GeneratorV1::pinput_section_obj_begin2(char c)
{
    expect(c, 'E', &GeneratorV1::pinput_section_obj_begin3);
}

void GeneratorV1::pinput_section_obj_begin3(char c)
{
    expect(c, 'N', &GeneratorV1::pinput_section_obj_begin4);
}

void GeneratorV1::pinput_section_obj_begin4(char c)
{
    expect(c, '.', &GeneratorV1::pinput_section_obj_name);
}

void GeneratorV1::pinput_section_obj_name(char c)
{
    // The name runs until "--": "<!--GEN.a-b-->" yields the name "a-b".
    if (c == '-')
        next_input(&GeneratorV1::pinput_section_obj_name_end1);
    else
        mToken.text += c;
}

void GeneratorV1::pinput_section_obj_name_end1(char c)
{
    if (c == '-') {
        next_input(&GeneratorV1::pinput_section_obj_name_end2);
        return;
    }
    // A single "-" belongs to the name.
    mToken.text += '-';
    mToken.text += c;
    next_input(&GeneratorV1::pinput_section_obj_name);
}

void GeneratorV1::pinput_section_obj_name_end2(char c)
{
    // Any characters between "--" and ">" are read and dropped from the name.
    if (c == '>') {
        mTokenComplete = true;
        next_input(&GeneratorV1::pinput_delayed_initial);
    }
}

void GeneratorV1::pinput_value_open(char c)
{
    if (c == '%') {
        // "%%": back to plain text, and the output state writes this second
        // "%" alone; the first one, held in the capture buffer, is dropped.
        next_state(&GeneratorV1::pinput_initial, &GeneratorV1::poutput_pass);
        return;
    }
    mToken.type = Token::value;
    mToken.text.assign(1, c);
    next_input(&GeneratorV1::pinput_value_body);
}

void GeneratorV1::pinput_value_body(char c)
{
    if (c == '%') {
        // The closing "%" is still captured, completing "%name%" in mCapture for the unanswered
        // case.
        mTokenComplete = true;
        next_input(&GeneratorV1::pinput_delayed_initial);
    } else {
        mToken.text += c;
    }
}

void GeneratorV1::pinput_delayed_initial(char c)
{
    next_state(&GeneratorV1::pinput_initial, &GeneratorV1::poutput_pass);
    pinput_initial(c);
}

void GeneratorV1::poutput_pass(char c)
{
    put(c);
}

void GeneratorV1::poutput_capture(char c)
{
    mCapture += c;
}

void GeneratorV1::poutput_ignore(char) {}

} // namespace Html
} // namespace Stat
