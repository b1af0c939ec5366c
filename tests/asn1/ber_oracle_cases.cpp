// Our side of the BER comparison with erlang-asn1 (ber_erlang_test.py).
//
//   ber_oracle_cases random N
//       prints N random values of every type of Asn1Kinds, one a line (named
//       enumeration values only: erlang does not write back others it read):
//       name TAB type TAB our octets in hex
//   ber_oracle_cases check
//       reads lines of name TAB type TAB erlang's octets TAB value notation,
//       and prints one line a case: name TAB "ok", or name TAB what differs.
//       A case is ok when the text reads, encodes to erlang's octets, and
//       erlang's octets decode to the same value.
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/asn1/coder_support.h"
#include "tests/asn1/kinds_fixture.h"
#include "tests/asn1/hex.h"

namespace {

using namespace asn1test;

// The value notation on one line, for a line of the report.
std::string oneLine(std::string text)
{
    for (char& c : text) {
        if (c == '\n')
            c = ' ';
    }
    return text;
}

int random(unsigned count)
{
    std::mt19937 rng(1000);
    for (unsigned t = 0; t < Kinds::typeCount; ++t) {
        for (unsigned n = 0; n < count; ++n) {
            std::unique_ptr<ASN1::AbstractData> value = randomValue(Kinds::types[t].info, rng, pertest::Forms::Readable);
            std::cout << Kinds::types[t].name << '-' << n << '\t' << Kinds::types[t].name << '\t'
                      << pertest::toHex(berEncode(*value)) << '\n';
        }
    }
    return 0;
}

std::string check(std::string const& typeName, std::string const& theirs, std::string const& text)
{
    ASN1::AbstractData::InfoType const* info = Kinds::findType(typeName.c_str());
    if (!info)
        return "no type " + typeName;
    std::unique_ptr<ASN1::AbstractData> value = fromText(info, text);
    if (!value)
        return "the text does not read";
    std::string const ours = pertest::toHex(berEncode(*value));
    if (ours != theirs)
        return "we write " + ours;
    std::unique_ptr<ASN1::AbstractData> decoded = berDecode(info, pertest::fromHex(theirs));
    if (!decoded)
        return "their octets do not decode";
    if (*decoded != *value)
        return "their octets decode to " + oneLine(revealedText(*decoded));
    return "ok";
}

int check()
{
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream fields(line);
        std::string name, type, theirs, text;
        if (!std::getline(fields, name, '\t') || !std::getline(fields, type, '\t') ||
            !std::getline(fields, theirs, '\t') || !std::getline(fields, text)) {
            std::cout << line << "\tnot a case line\n";
            continue;
        }
        std::cout << name << '\t' << check(type, theirs, text) << '\n';
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::string const mode = argc > 1 ? argv[1] : "";
    if (mode == "random" && argc == 3)
        return random(static_cast<unsigned>(std::stoul(argv[2])));
    if (mode == "check" && argc == 2)
        return check();
    std::cerr << "usage: ber_oracle_cases random N | check\n";
    return 2;
}
