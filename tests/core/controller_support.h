#ifndef KELVORD_TESTS_CORE_CONTROLLER_SUPPORT_H
#define KELVORD_TESTS_CORE_CONTROLLER_SUPPORT_H

// The controller's side of the link, for the tests of the command server and
// of the real daemon: controller messages written and read as short texts,
// coded with the generated classes and PER, framed with TPKT.
//
//   "seq 7 slot 5 ping"        a command (ping, query, destroy, disconnect, deactivate)
//   "seq 4 success"            a response; "error invalidSlot" in the other direction
//   "slot 5 signal abort"      a signal (abort only, when the test writes one)
//   "bytes FF 00 12"           a payload that is not a message
//
// A slot above 1023, which the encoder refuses, is patched into the octets
// of slot 1023.

#include "asn1/coder_env.h"
#include "messages/lgcp.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace testsupport {

inline std::string tpkt(const std::string& payload)
{
    size_t total = payload.size() + 4;
    return std::string{char(3), char(0), char(total >> 8), char(total & 0xFF)} + payload;
}

// The payloads of the complete frames at the front of `stream`, which keeps
// what is left of an incomplete one.
inline std::vector<std::string> takeFrames(std::string& stream)
{
    std::vector<std::string> frames;
    while (stream.size() >= 4) {
        size_t total = (size_t(static_cast<unsigned char>(stream[2])) << 8) | static_cast<unsigned char>(stream[3]);
        if (stream[0] != 3 || stream[1] != 0 || total < 4) {
            ADD_FAILURE() << "not a TPKT frame";
            stream.clear();
            break;
        }
        if (stream.size() < total)
            break;
        frames.push_back(stream.substr(4, total - 4));
        stream.erase(0, total);
    }
    return frames;
}

inline std::string describe(const LGCP::Message& message)
{
    std::string text;
    if (message.seq_isPresent())
        text += "seq " + std::to_string(message.get_seq().getValue()) + " ";
    if (message.slot_isPresent())
        text += "slot " + std::to_string(message.get_slot().getValue()) + " ";
    const LGCP::PDU& pdu = message.get_pdu();
    if (pdu.response_isSelected()) {
        const LGCP::Response& response = pdu.get_response();
        if (response.success_isSelected())
            text += "success";
        else
            text += std::string("error ") + response.get_error().getName();
    } else if (pdu.signal_isSelected()) {
        text += std::string("signal ") + pdu.get_signal().getSelectionName();
    } else {
        text += pdu.get_command().getSelectionName();
    }
    return text;
}

// The text of one received payload; "undecodable" when it is no message.
inline std::string describe(const std::string& payload)
{
    LGCP::Message message;
    ASN1::CoderEnv env(ASN1::CoderEnv::PER);
    if (!ASN1::decode(payload.data(), payload.data() + payload.size(), &env, message, true))
        return "undecodable";
    return describe(message);
}

inline std::string encode(const LGCP::Message& message)
{
    std::vector<char> octets;
    ASN1::CoderEnv env(ASN1::CoderEnv::PER);
    EXPECT_TRUE(ASN1::encode(message, &env, std::back_inserter(octets))) << describe(message);
    return std::string(octets.begin(), octets.end());
}

// The payload of a message written as above.
inline std::string payload(const std::string& text)
{
    std::istringstream words(text);
    std::string word;
    words >> word;
    if (word == "bytes") {
        std::string octets;
        unsigned octet;
        while (words >> std::hex >> octet)
            octets += char(octet);
        return octets;
    }
    LGCP::Message message;
    unsigned slot = 0;
    bool hasSlot = false;
    if (word == "seq") {
        int seq;
        words >> seq >> word;
        message.set_seq(seq);
    }
    if (word == "slot") {
        words >> slot >> word;
        hasSlot = true;
        message.set_slot(slot > 1023 ? 1023 : slot);
    }
    LGCP::PDU& pdu = message.set_pdu();
    if (word == "success") {
        pdu.select_response().select_success();
    } else if (word == "signal") {
        words >> word;
        EXPECT_EQ(word, "abort");
        pdu.select_signal().select_abort(1);
    } else {
        LGCP::Command& command = pdu.select_command();
        if (word == "ping")
            command.select_ping();
        else if (word == "query")
            command.select_query();
        else if (word == "destroy")
            command.select_destroy();
        else if (word == "disconnect")
            command.select_disconnect();
        else if (word == "deactivate")
            command.select_deactivate();
        else
            ADD_FAILURE() << "no such command in the tests: " << word;
    }
    std::string octets = encode(message);
    if (hasSlot && slot > 1023) {
        // The slot is the first aligned 16-bit field after the seq, if any.
        size_t at = message.seq_isPresent() ? 1 + 1 + size_t(static_cast<unsigned char>(octets[1])) : 1;
        EXPECT_EQ(octets.substr(at, 2), std::string("\x03\xFF")) << "slot not where expected";
        octets[at] = char(slot >> 8);
        octets[at + 1] = char(slot & 0xFF);
    }
    return octets;
}

inline std::string frame(const std::string& text)
{
    return tpkt(payload(text));
}

} // namespace testsupport

#endif
