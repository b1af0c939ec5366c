// The C++ half of the comparison of the message modules with erlang-asn1
// (erlang_crosscheck_test.py). Every type of the nine modules takes part.
//
//   messages_oracle_cases generate COUNT SEED
//       COUNT random values of every type, as the gateway's code would hold
//       them; one line each: name TAB module TAB type TAB our octets in hex
//   messages_oracle_cases check COUNT SEED < lines "name TAB hex"
//       makes the same values again and decodes each line's octets into a new
//       value of the case's type; one line each: name TAB equal,
//       name TAB differs TAB ours TAB decoded, or name TAB fails
//   messages_oracle_cases reencode < lines "name TAB MODULE::Type TAB hex"
//       decodes each line's octets and encodes the value again; one line each:
//       name TAB ok TAB hex, or name TAB fails
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "asn1/asn1.h"
#include "messages/registry.h"
#include "tests/asn1/hex.h"
#include "tests/asn1/random_value.h"

namespace {

using pertest::fromHex;
using pertest::toHex;

// Values far beyond anything a message carries would only slow erlang down:
// nested lists of 128 elements multiply.
constexpr std::size_t MaximumOctets = 16384;

// Our coder writes an extension bit map only as long as the last addition
// present, where a coder following X.691 writes one bit per addition the type
// knows. The random values take our form, the one the gateway's code makes.
void shortenExtensionMaps(ASN1::AbstractData& value)
{
    if (auto* sequence = dynamic_cast<ASN1::SEQUENCE*>(&value)) {
        ASN1::SEQUENCE::BitMap& additions = sequence->extensionMap();
        unsigned used = 0;
        for (unsigned i = 0; i < additions.size(); ++i) {
            if (additions[i])
                used = i + 1;
        }
        additions.resize(used);
        for (unsigned i = 0; i < sequence->fieldCount(); ++i) {
            if (sequence->getField(i))
                shortenExtensionMaps(*sequence->getField(i));
        }
    } else if (auto* choice = dynamic_cast<ASN1::CHOICE*>(&value)) {
        if (choice->getSelection())
            shortenExtensionMaps(*choice->getSelection());
    } else if (auto* list = dynamic_cast<ASN1::SEQUENCE_OF_Base*>(&value)) {
        for (auto& element : *list)
            shortenExtensionMaps(*element);
    }
}

struct Case {
    std::string module;
    Messages::TypeEntry const* type;
    std::unique_ptr<ASN1::AbstractData> value;
    std::vector<char> octets;
};

std::map<std::string, Case> makeCases(unsigned count, unsigned seed)
{
    ASN1::CoderEnv env(ASN1::CoderEnv::PER);
    std::mt19937 rng(seed);
    std::map<std::string, Case> cases;
    for (unsigned m = 0; m < Messages::moduleCount; ++m) {
        Messages::ModuleEntry const& module = Messages::modules[m];
        for (unsigned t = 0; t < module.typeCount; ++t) {
            Messages::TypeEntry const& type = module.types[t];
            for (unsigned i = 0; i < count; ++i) {
                Case c{module.name, &type, nullptr, {}};
                do {
                    c.value.reset(ASN1::AbstractData::create(type.info));
                    pertest::fillRandom(*c.value, rng, pertest::Forms::Common);
                    shortenExtensionMaps(*c.value);
                    c.octets.clear();
                    if (!ASN1::encode(*c.value, &env, std::back_inserter(c.octets)))
                        c.octets.clear();
                } while (c.octets.size() > MaximumOctets);
                cases[std::string(type.name) + "#" + std::to_string(i)] = std::move(c);
            }
        }
    }
    return cases;
}

std::string oneLine(ASN1::AbstractData const& value)
{
    std::ostringstream os;
    ASN1::AVNEncoder writer(os, ASN1::AVNEncoder::RevealSecrets);
    value.accept(writer);
    std::string text = os.str();
    for (char& c : text) {
        unsigned char const u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f)
            c = c == '\n' ? ' ' : '?';
    }
    return text;
}

std::unique_ptr<ASN1::AbstractData> decode(ASN1::AbstractData::InfoType const* info, std::vector<char> const& octets)
{
    ASN1::CoderEnv env(ASN1::CoderEnv::PER);
    // Random values nest lists of up to 128 elements well beyond what a peer
    // sends; the agreement of the coders is what is checked here.
    env.set_decodeElementLimit(1u << 24);
    std::unique_ptr<ASN1::AbstractData> value(ASN1::AbstractData::create(info));
    if (!ASN1::decode(octets.data(), octets.data() + octets.size(), &env, *value, true))
        return nullptr;
    return value;
}

// The type name without its module: erlang names the type within its module.
char const* localName(char const* qualified) { return qualified + std::string(qualified).find("::") + 2; }

int generate(std::map<std::string, Case> const& cases)
{
    for (auto const& [name, c] : cases) {
        if (c.octets.empty()) {
            std::cerr << name << ": does not encode:\n" << oneLine(*c.value) << '\n';
            return 1;
        }
        std::cout << name << '\t' << c.module << '\t' << localName(c.type->name) << '\t' << toHex(c.octets) << '\n';
    }
    return 0;
}

int check(std::map<std::string, Case> const& cases)
{
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream fields(line);
        std::string name, text;
        std::getline(fields, name, '\t');
        std::getline(fields, text);
        auto const found = cases.find(name);
        std::vector<char> octets;
        std::unique_ptr<ASN1::AbstractData> decoded;
        if (found != cases.end() && fromHex(text, octets))
            decoded = decode(found->second.type->info, octets);
        if (!decoded)
            std::cout << name << "\tfails\n";
        else if (*decoded != *found->second.value)
            std::cout << name << "\tdiffers\t" << oneLine(*found->second.value) << '\t' << oneLine(*decoded) << '\n';
        else
            std::cout << name << "\tequal\n";
    }
    return 0;
}

int reencode()
{
    ASN1::CoderEnv env(ASN1::CoderEnv::PER);
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream fields(line);
        std::string name, type, text;
        std::getline(fields, name, '\t');
        std::getline(fields, type, '\t');
        std::getline(fields, text);
        Messages::TypeEntry const* entry = Messages::findType(type);
        std::vector<char> octets;
        std::unique_ptr<ASN1::AbstractData> decoded;
        if (entry && fromHex(text, octets))
            decoded = decode(entry->info, octets);
        std::vector<char> again;
        if (decoded && ASN1::encode(*decoded, &env, std::back_inserter(again)))
            std::cout << name << "\tok\t" << toHex(again) << '\n';
        else
            std::cout << name << "\tfails\n";
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::string const command = argc > 1 ? argv[1] : "";
    if (command == "reencode" && argc == 2)
        return reencode();
    if ((command == "generate" || command == "check") && argc == 4) {
        auto const cases = makeCases(static_cast<unsigned>(std::stoul(argv[2])), static_cast<unsigned>(std::stoul(argv[3])));
        return command == "generate" ? generate(cases) : check(cases);
    }
    std::cerr << "usage: messages_oracle_cases generate|check COUNT SEED | reencode\n";
    return 2;
}
