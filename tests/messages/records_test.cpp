// The generated records as a whole: every type of the nine modules is there,
// and the runtime makes values of its generated class from its record.

#include <cxxabi.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <typeinfo>

#include <gtest/gtest.h>

#include "asn1/asn1.h"
#include "messages/registry.h"

namespace {

// Gives the demangled C++ name of the dynamic type of value, so it can be matched against a
// record's qualified name such as "LGCP::Message"; when demangling fails (status not 0) it falls
// back to the raw name from typeid.
std::string className(ASN1::AbstractData const& value)
{
    int status = 0;
    // __cxa_demangle returns a malloc'ed buffer, or null on failure, so std::free is the deleter
    // and the buffer goes when className returns.
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(typeid(value).name(), nullptr, nullptr, &status),
                                                std::free);
    return status == 0 ? name.get() : typeid(value).name();
}

TEST(MessageRecords, EveryModuleHasEachOfItsTypes)
{
    struct Counts { unsigned sequences, choices, enumerations; };
    // The three numbers of a module add up to its type count, and the nine sums
    // (42+2+2+21+104+11+19+135+138) give 474, the total checked at the end.
    std::map<std::string, Counts> const expected = {
        {"ACP", {21, 7, 14}},  {"BASE", {1, 0, 1}}, {"CCP", {1, 1, 0}},   {"HSP", {11, 4, 6}},     {"LGCP", {61, 24, 19}},
        {"MEDIA", {3, 7, 1}}, {"MON", {11, 7, 1}}, {"TERM", {76, 35, 24}}, {"ZURKGW", {87, 19, 32}},
    };
    unsigned total = 0;
    ASSERT_EQ(Messages::moduleCount, expected.size());
    for (unsigned m = 0; m < Messages::moduleCount; ++m) {
        Messages::ModuleEntry const& module = Messages::modules[m];
        Counts counts{0, 0, 0};
        for (unsigned i = 0; i < module.typeCount; ++i) {
            // Tag 16 counts as a sequence, 0 as a choice and anything else as an enumeration; the
            // check below flags any tag other than 16, 0 and 10, which would otherwise be counted
            // silently as an enumeration.
            unsigned tag = module.types[i].info->tag;
            (tag == 16 ? counts.sequences : tag == 0 ? counts.choices : counts.enumerations) += 1;
            EXPECT_TRUE(tag == 16 || tag == 0 || tag == 10) << module.types[i].name;
            // rfind from position 0 returns 0 only when the name starts with the module name and
            // "::", so every type name must carry its own module as prefix.
            EXPECT_EQ(std::string(module.types[i].name).rfind(std::string(module.name) + "::", 0), 0u);
        }
        Counts const& want = expected.at(module.name);
        EXPECT_EQ(counts.sequences, want.sequences) << module.name;
        EXPECT_EQ(counts.choices, want.choices) << module.name;
        EXPECT_EQ(counts.enumerations, want.enumerations) << module.name;
        total += module.typeCount;
    }
    EXPECT_EQ(total, 474u);
}

TEST(MessageRecords, TheRuntimeMakesAndCopiesValuesOfTheGeneratedClass)
{
    for (unsigned m = 0; m < Messages::moduleCount; ++m) {
        Messages::ModuleEntry const& module = Messages::modules[m];
        for (unsigned i = 0; i < module.typeCount; ++i) {
            Messages::TypeEntry const& type = module.types[i];
            // The record alone must let the runtime build a value whose dynamic class has the
            // record's name and whose info() points back to that same record; the clone must be of
            // the same class and compare equal (0) to it.
            std::unique_ptr<ASN1::AbstractData> value(ASN1::AbstractData::create(type.info));
            ASSERT_TRUE(value) << type.name;
            EXPECT_EQ(className(*value), type.name);
            EXPECT_EQ(value->info(), type.info) << type.name;
            std::unique_ptr<ASN1::AbstractData> copy(value->clone());
            EXPECT_EQ(className(*copy), type.name);
            EXPECT_EQ(copy->compare(*value), 0) << type.name;
        }
    }
}

TEST(MessageRecords, TypesAreFoundByTheirQualifiedName)
{
    Messages::TypeEntry const* message = Messages::findType("LGCP::Message");
    ASSERT_NE(message, nullptr);
    EXPECT_STREQ(message->name, "LGCP::Message");
    ASSERT_NE(Messages::findType("ZURKGW::ProtoZurkAnalogGainIDV2"), nullptr);
    EXPECT_EQ(Messages::findType("CCP::Message")->info->tag, 16u);
    EXPECT_EQ(Messages::findType("LGCP::Nothing"), nullptr);
    // Only the qualified name is a key: "Message" alone finds nothing, though both LGCP and CCP
    // have a Message.
    EXPECT_EQ(Messages::findType("Message"), nullptr);
}

} // namespace
