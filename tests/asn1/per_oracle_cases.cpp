// The C++ half of the comparison with erlang-asn1 (per_erlang_test.py).
//
//   per_oracle_cases generate COUNT SEED
//       COUNT random values of every erlang-known top type, in the forms X.691
//       and this system agree on; one line each:
//       name TAB module TAB type TAB our octets in hex TAB the erlang term
//   per_oracle_cases check COUNT SEED < lines "name TAB hex"
//       makes the same values again, decodes each line's octets into a new
//       value of the named case's type and compares; one line each:
//       name TAB equal | name TAB differs TAB ours TAB decoded | name TAB fails
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "asn1/asn1.h"
#include "tests/asn1/erlang_term.h"
#include "tests/asn1/hex.h"
#include "tests/asn1/per_modules.h"
#include "tests/asn1/random_value.h"

namespace {

using namespace pertest;

struct Case {
    TopType const* type;
    std::unique_ptr<ASN1::AbstractData> value;
};

std::map<std::string, Case> makeCases(unsigned count, unsigned seed)
{
    std::mt19937 rng(seed);
    std::map<std::string, Case> cases;
    for (unsigned t = 0; t < topTypeCount; ++t) {
        if (!topTypes[t].module)
            continue;
        for (unsigned i = 0; i < count; ++i) {
            Case c{&topTypes[t], std::unique_ptr<ASN1::AbstractData>(ASN1::AbstractData::create(topTypes[t].info))};
            fillRandom(*c.value, rng, Forms::Common);
            cases[std::string(topTypes[t].name) + "-" + std::to_string(i)] = std::move(c);
        }
    }
    return cases;
}

int generate(std::map<std::string, Case> const& cases)
{
    ASN1::CoderEnv env(ASN1::CoderEnv::PER);
    for (auto const& [name, c] : cases) {
        std::vector<char> octets;
        std::string term;
        if (!ASN1::encode(*c.value, &env, std::back_inserter(octets))) {
            std::cerr << name << ": does not encode:\n" << *c.value << '\n';
            return 1;
        }
        if (!erlangTerm(*c.value, term)) {
            std::cerr << name << ": no erlang term for:\n" << *c.value << '\n';
            return 1;
        }
        std::cout << name << '\t' << c.type->module << '\t' << c.type->name << '\t' << toHex(octets) << '\t' << term
                  << '\n';
    }
    return 0;
}

std::string oneLine(ASN1::AbstractData const& value)
{
    std::string text = value.asValueNotation();
    for (char& c : text) {
        if (c == '\n' || c == '\t')
            c = ' ';
    }
    return text;
}

int check(std::map<std::string, Case> const& cases)
{
    ASN1::CoderEnv env(ASN1::CoderEnv::PER);
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream fields(line);
        std::string name, text;
        std::getline(fields, name, '\t');
        std::getline(fields, text);
        auto const found = cases.find(name);
        std::vector<char> octets;
        if (found == cases.end() || !fromHex(text, octets)) {
            std::cout << name << "\tfails\n";
            continue;
        }
        Case const& c = found->second;
        std::unique_ptr<ASN1::AbstractData> decoded(ASN1::AbstractData::create(c.type->info));
        if (!ASN1::decode(octets.data(), octets.data() + octets.size(), &env, *decoded, true))
            std::cout << name << "\tfails\n";
        else if (*decoded != *c.value)
            std::cout << name << "\tdiffers\t" << oneLine(*c.value) << '\t' << oneLine(*decoded) << '\n';
        else
            std::cout << name << "\tequal\n";
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::cerr << "usage: per_oracle_cases generate|check COUNT SEED\n";
        return 2;
    }
    std::string const command = argv[1];
    auto const cases = makeCases(static_cast<unsigned>(std::stoul(argv[2])), static_cast<unsigned>(std::stoul(argv[3])));
    if (command == "generate")
        return generate(cases);
    if (command == "check")
        return check(cases);
    std::cerr << "usage: per_oracle_cases generate|check COUNT SEED\n";
    return 2;
}
