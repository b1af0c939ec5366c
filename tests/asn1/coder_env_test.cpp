/*
 * Runs a small controller message and a user-auth record through CoderEnv under each encoding
 * rule: PER, BER and the value-notation text rule. ASN1::encode appends through an output
 * iterator, and ASN1::decode reads a pointer range into an existing value. The tests check the
 * exact output, and that decoding returns the encoded value with the last argument both true and
 * false. They also check that a refused or failing call leaves output and target as they were, and
 * that the module table matches keys by content.
 */
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "asn1/asn1.h"
#include "tests/asn1/hex.h"
#include "tests/asn1/lgcp_fixture.h"

namespace {

using namespace asn1test;

// Sets seq and slot and selects a success response, so every field has a value; tests compare
// against a fresh call.
LGCP::Message response()
{
    LGCP::Message message;
    message.set_seq(7);
    message.set_slot(3);
    message.set_pdu().select_response().select_success();
    return message;
}

TEST(CoderEnv, PerEncodesAndDecodesAControllerMessage)
{
    ASN1::CoderEnv env;
    env.set_encodingRule(ASN1::CoderEnv::PER);
    EXPECT_EQ(env.get_encodingRule(), ASN1::CoderEnv::PER);
    // The preset 0x55 shows that encode appends after existing content; decoding later starts one
    // octet in to skip it.
    std::vector<char> octets = {'\x55'};
    ASSERT_TRUE(ASN1::encode(response(), &env, std::back_inserter(octets)));
    EXPECT_EQ(pertest::toHex(octets), "55C00107000340");

    for (bool withhold : {true, false}) {
        LGCP::Message received;
        ASSERT_TRUE(ASN1::decode(octets.data() + 1, octets.data() + octets.size(), &env, received, withhold));
        EXPECT_EQ(received, response());
    }
}

TEST(CoderEnv, BerEncodesAndDecodesAControllerMessage)
{
    ASN1::CoderEnv env(ASN1::CoderEnv::BER);
    std::vector<char> octets;
    ASSERT_TRUE(ASN1::encode(response(), &env, std::back_inserter(octets)));
    EXPECT_EQ(pertest::toHex(octets), "300C800107810103A204A1028000");

    for (bool withhold : {true, false}) {
        LGCP::Message received;
        ASSERT_TRUE(ASN1::decode(octets.data(), octets.data() + octets.size(), &env, received, withhold));
        EXPECT_EQ(received, response());
    }
    // One octet short of its declared length, the BER encoding must fail to decode.
    LGCP::Message cut;
    EXPECT_FALSE(ASN1::decode(octets.data(), octets.data() + octets.size() - 1, &env, cut, true));
}

TEST(CoderEnv, AnUnknownOrUnsetRuleCodesNothing)
{
    // A default-constructed CoderEnv has no rule set, and 7 names no rule; both must refuse to
    // code.
    ASN1::CoderEnv unset;
    ASN1::CoderEnv seven(static_cast<ASN1::CoderEnv::EncodingRules>(7));
    std::vector<char> const octets = pertest::fromHex("C00107000340");
    for (ASN1::CoderEnv* env : {&unset, &seven}) {
        std::vector<char> out = {'x'};
        EXPECT_FALSE(ASN1::encode(response(), env, std::back_inserter(out)));
        // The output keeps only its 'x', and the target keeps seq 1 and no slot: a refused call
        // changes neither.
        EXPECT_EQ(out, std::vector<char>{'x'});
        LGCP::Message received;
        received.set_seq(1);
        EXPECT_FALSE(ASN1::decode(octets.data(), octets.data() + octets.size(), env, received, true));
        EXPECT_EQ(received.get_seq().getValue(), 1);
        EXPECT_FALSE(received.slot_isPresent());
    }
}

TEST(CoderEnv, AnEncodingThatFailsHalfwayAppendsNothing)
{
    ASN1::CoderEnv env(ASN1::CoderEnv::PER);
    LGCP::Message message;
    message.set_seq(7);  // written before the unselected PDU fails
    std::vector<char> out = {'a', 'b'};
    // Encoding fails on the unselected PDU after seq is already written, yet out still holds only
    // 'a' 'b', so octets reach the iterator only on success.
    EXPECT_FALSE(ASN1::encode(message, &env, std::back_inserter(out)));
    EXPECT_EQ(out, (std::vector<char>{'a', 'b'}));
}

// The text rule writes the value notation in full, secrets included: it is a
// form to be read back, not a log line.
TEST(CoderEnv, ValueNotationRuleAppendsTheTextAndReadsItBack)
{
    ASN1::CoderEnv env(ASN1::CoderEnv::AVN);
    LGCP::MdmRequestUserAuth auth;
    auth.set_username("ann");
    auth.set_password("s3cret");
    std::string text;
    ASSERT_TRUE(ASN1::encode(auth, &env, std::back_inserter(text)));
    EXPECT_EQ(text, "{\n  username \"ann\",\n  password \"s3cret\"\n}");

    for (bool withhold : {true, false}) {
        LGCP::MdmRequestUserAuth read;
        ASSERT_TRUE(ASN1::decode(text.data(), text.data() + text.size(), &env, read, withhold));
        EXPECT_EQ(read, auth);
    }
    // The text from asValueNotation masks the password and does not decode, unlike the encoder's
    // text.
    std::string const masked = auth.asValueNotation();
    LGCP::MdmRequestUserAuth read;
    EXPECT_FALSE(ASN1::decode(masked.data(), masked.data() + masked.size(), &env, read, true));
}

TEST(CoderEnv, FindsARegisteredModuleByItsNameNotItsAddress)
{
    ASN1::CoderEnv env(ASN1::CoderEnv::PER);
    EXPECT_TRUE(env.modules().empty());
    // The pointer is only stored and compared, never used as a Module.
    auto* module = reinterpret_cast<ASN1::Module*>(&env);
    env.modules()["LGCP"] = module;
    std::string name = "LGCP";
    // name.c_str() points elsewhere than the literal used as the key, so finding it shows the
    // table compares characters, not pointers.
    auto found = env.modules().find(name.c_str());
    ASSERT_NE(found, env.modules().end());
    EXPECT_EQ(found->second, module);
}

} // namespace
