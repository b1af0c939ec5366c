/*
 * AVNEncoder is a ConstVisitor that writes ASN.1 value notation to a stream. Each visit writes one
 * kind of value and returns whether the value was written and the stream is still good. A SEQUENCE
 * is written across three hooks: preVisitExtensionRoots opens it and pushes a separator flag,
 * visitExtensionRoot writes each field, and afterVisitSequence pops the flag and closes the brace.
 * indent_ is shared by every level. In MaskSecrets mode, secret fields print as SecretMask and
 * every text passes through logEscaped. print_on, asValueNotation and logText drive the encoder.
 */
#include "asn1/value_notation.h"

#include <cwchar>
#include <sstream>

#include <boost/scoped_array.hpp>

#include "asn1/constructed.h"
#include "asn1/generalized_time.h"
#include "asn1/object_identifier.h"
#include "asn1/open_data.h"
#include "asn1/simple.h"
#include "asn1/strings.h"

namespace ASN1 {

char const AVNEncoder::SecretMask[] = "***";

std::ios_base::iostate AbstractData::print_on(std::ostream& os) const
{
    AVNEncoder encoder(os);
    // The result is failbit when the visit returns false, that is, when the stream failed or some
    // value could not be written. Text already written stays on the stream.
    return accept(encoder) ? std::ios_base::goodbit : std::ios_base::failbit;
}

std::string AbstractData::asValueNotation() const
{
    std::ostringstream os;
    AVNEncoder encoder(os);
    // The visit's result is ignored, so a partial text is returned as far as it got.
    accept(encoder);
    return os.str();
}

char const logTextCut[] = " <cannot be written further>";

std::string logText(AbstractData const& value)
{
    try {
        std::ostringstream os;
        AVNEncoder encoder(os, AVNEncoder::MaskSecrets);
        bool const complete = value.accept(encoder);
        std::string text = os.str();
        // For example, a top-level CHOICE with nothing selected writes nothing and returns false,
        // so the text is logTextCut alone.
        if (!complete)
            text += logTextCut;
        return text;
    } catch (...) {
        // Out of memory, most likely: a short constant text still fits.
        try {
            // Building a std::string from the constant can itself throw, hence the nested try.
            return logTextCut;
        } catch (...) {
            return std::string();
        }
    }
}

std::string logEscaped(std::string_view text)
{
    static char const digits[] = "0123456789ABCDEF";
    try {
        std::string escaped;
        // The output is at least as long as the input, and each escape adds three octets.
        escaped.reserve(text.size());
        for (char c : text) {
            unsigned char const octet = static_cast<unsigned char>(c);
            if (logEscapes(octet)) {
                // For example, a line feed (0x0A) becomes \x0A and a backslash (0x5C) becomes
                // \x5C.
                char const form[] = {'\\', 'x', digits[octet >> 4], digits[octet & 0xfu]};
                escaped.append(form, sizeof form);
            } else {
                escaped += c;
            }
        }
        return escaped;
    } catch (...) {
        return std::string();
    }
}

std::ostream& operator<<(std::ostream& os, AbstractData const& value)
{
    // A stream that is not good gets nothing written and is returned as it is.
    if (!os.good())
        return os;
    return g_inserter(os, value);
}

// Indentation is written as spaces whatever fill character the caller's
// stream has.
void AVNEncoder::writeIndent(int width)
{
    static char const spaces[] = "                                ";
    constexpr int chunk = sizeof spaces - 1;
    // For example, a width of 70 with 32-space chunks writes 32, then 32, then 6 spaces.
    for (; width > 0; width -= chunk)
        os_.write(spaces, width < chunk ? width : chunk);
}

bool AVNEncoder::writeValue(AbstractData const* value, bool secret)
{
    // Outside MaskSecrets mode, secret values are written in full.
    if (secret && secrets_ == MaskSecrets) {
        os_ << SecretMask;
        return os_.good();
    }
    // A slot without a value cannot be written; the log line must not crash.
    return value && value->accept(*this);
}

bool AVNEncoder::do_visit(Null const&)
{
    os_ << "NULL";
    return os_.good();
}

bool AVNEncoder::do_visit(BOOLEAN const& v)
{
    os_ << (v ? "TRUE" : "FALSE");
    return os_.good();
}

bool AVNEncoder::do_visit(INTEGER const& v)
{
    // A type whose lower limit is not negative prints its value as unsigned. So a value held in
    // the signed word with the bits of -1 prints as 4294967295.
    if (v.constrained() && v.getLowerLimit() >= 0)
        os_ << static_cast<unsigned>(v.getValue());
    else
        os_ << v.getValue();
    return os_.good();
}

bool AVNEncoder::do_visit(IntegerWithNamedNumber const& v)
{
    std::string name;
    if (!v.getName(name))
        return do_visit(static_cast<INTEGER const&>(v));
    os_ << name;
    return os_.good();
}

bool AVNEncoder::do_visit(ENUMERATED const& v)
{
    if (char const* name = v.getName())
        os_ << name;
    else
        os_ << v.asInt();
    return os_.good();
}

bool AVNEncoder::do_visit(OBJECT_IDENTIFIER const& v)
{
    os_ << "{ ";
    // For example, the arcs 1, 2 and 840 are written as "{ 1 2 840 }".
    for (unsigned i = 0; i < v.levels(); ++i)
        os_ << v[i] << ' ';
    os_ << '}';
    return os_.good();
}

bool AVNEncoder::do_visit(BIT_STRING const& v)
{
    os_ << '\'';
    for (unsigned i = 0; i < v.size() && os_.good(); ++i)
        os_ << (v[i] ? '1' : '0');
    if (os_.good())
        os_ << "'B";
    return os_.good();
}

// Two lower-case hexadecimal digits per octet, whatever the signedness of
// char. They are formed here rather than by the stream, so that the caller's
// number format and fill neither change them nor are changed.
bool AVNEncoder::writeOctets(std::vector<char> const& octets)
{
    static char const digits[] = "0123456789abcdef";
    os_ << '\'';
    for (std::size_t i = 0; i < octets.size() && os_.good(); ++i) {
        unsigned const octet = static_cast<unsigned char>(octets[i]);
        char const text[] = {' ', digits[octet >> 4], digits[octet & 0xfu]};
        // The first octet has no leading space. For example, the octets 0x0A and 0xFF are written
        // as '0a ff'H.
        if (i == 0)
            os_.write(text + 1, 2);
        else
            os_.write(text, 3);
    }
    if (os_.good())
        os_ << "'H";
    return os_.good();
}

bool AVNEncoder::do_visit(OCTET_STRING const& v) { return writeOctets(v); }

void AVNEncoder::writeText(std::string_view text)
{
    if (secrets_ == MaskSecrets)
        os_ << logEscaped(text);
    else
        os_ << text;
}

bool AVNEncoder::do_visit(AbstractString const& v)
{
    os_ << '"';
    writeText(static_cast<std::string const&>(v));
    os_ << '"';
    return os_.good();
}

// As multibyte text of the process's locale; a character that does not convert
// turns the whole value into the character-list form { {0, 0, row, cell}, ... }.
bool AVNEncoder::do_visit(BMPString const& v)
{
    // Each wide character converts to at most MB_CUR_MAX bytes, plus one spare byte. scoped_array
    // frees the buffer on every return path.
    std::size_t const room = v.size() * MB_CUR_MAX + 1;
    boost::scoped_array<char> text(new char[room]);
    std::mbstate_t state{};
    std::size_t length = 0;
    bool converted = true;
    for (wchar_t ch : static_cast<std::wstring const&>(v)) {
        std::size_t const n = std::wcrtomb(text.get() + length, ch, &state);
        if (n == static_cast<std::size_t>(-1)) {
            // A single failed character makes the whole value use the list form, and the partial
            // text is dropped.
            converted = false;
            break;
        }
        length += n;
    }
    if (converted) {
        os_ << '"';
        writeText(std::string_view(text.get(), length));
        os_ << '"';
        return os_.good();
    }

    os_ << '{';
    for (std::size_t i = 0; i < v.size() && os_.good(); ++i) {
        unsigned const code = static_cast<unsigned>(v[i]);
        if (i > 0)
            os_ << ", ";
        // For example, the code 0x00E9 is written as { 0, 0, 0, 233}.
        os_ << "{ 0, 0, " << (code >> 8) << ", " << (code & 0xffu) << '}';
    }
    if (os_.good())
        os_ << '}';
    return os_.good();
}

bool AVNEncoder::do_visit(CHOICE const& v)
{
    // Nothing selected, or an alternative this side does not know: nothing to name.
    int const selection = v.currentSelection();
    if (selection < 0 || static_cast<unsigned>(selection) >= v.info()->totalChoices || !v.getSelection())
        return false;
    os_ << v.getSelectionName() << " : ";
    return writeValue(v.getSelection(), v.isSecretSelection());
}

bool AVNEncoder::do_visit(OpenData const& v)
{
    // A decoded inner value takes precedence over the raw octets. Having neither counts as a
    // failure.
    if (v.has_data())
        return writeValue(&v.get_data(), false);
    if (v.has_buf())
        return writeOctets(v.get_buf());
    return false;
}

bool AVNEncoder::do_visit(GeneralizedTime const& v)
{
    os_ << '"';
    writeText(v.get());
    os_ << '"';
    return os_.good();
}

bool AVNEncoder::do_visit(SEQUENCE_OF_Base const& v)
{
    os_ << "{\n";
    // Elements sit two spaces deeper than the closing brace. For example, two elements a and b
    // give "{\n  a,\n  b\n}".
    indent_ += 2;
    for (auto it = v.begin(); it != v.end() && os_.good(); ++it) {
        writeIndent(indent_);
        if (!writeValue(it->get(), false))
            return false;
        if (it + 1 != v.end())
            os_ << ",\n";
    }
    indent_ -= 2;
    if (!v.empty() && os_.good())
        os_ << '\n';
    writeIndent(indent_);
    os_ << '}';
    return os_.good();
}

bool AVNEncoder::preVisitExtensionRoots(SEQUENCE const&)
{
    // There is one flag per open SEQUENCE. It turns true after a field is written, so the next
    // field is preceded by ",\n". Nested SEQUENCEs push their own flag.
    separators_.push_back(false);
    os_ << "{\n";
    return os_.good();
}

bool AVNEncoder::visitExtensionRoot(SEQUENCE const& s, int fieldIndex)
{
    if (separators_.back())
        os_ << ",\n";
    writeIndent(indent_ + 2);
    // The name sits at indent_ + 2, and the raised indent_ makes lines of a nested value align
    // under it.
    os_ << s.getFieldName(fieldIndex) << ' ';
    indent_ += 2;
    if (!writeValue(s.getField(static_cast<unsigned>(fieldIndex)), s.isSecretField(fieldIndex)))
        return false;
    indent_ -= 2;
    // The flag is set only after the field was written successfully.
    separators_.back() = true;
    return true;
}

bool AVNEncoder::visitKnownExtension(SEQUENCE const& s, int fieldIndex)
{
    return visitExtensionRoot(s, fieldIndex);
}

bool AVNEncoder::afterVisitSequence(SEQUENCE const&)
{
    // A newline before the brace is written only if some field was written. An empty SEQUENCE
    // gives "{\n}".
    if (separators_.back())
        os_ << '\n';
    separators_.pop_back();
    writeIndent(indent_);
    os_ << '}';
    return os_.good();
}

} // namespace ASN1
