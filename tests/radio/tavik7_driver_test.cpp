// The Tavik7 driver against a scripted station on the test clock. Each step
// (a process call, a read handing a request out, an answer from the station)
// adds a line to a transcript with the frame on the line and the machine's
// state after it; the tests compare whole transcripts.

#include "radio/tavik7_driver.h"

#include "framework/manual_clock.h"
#include "tests/radio/tavik7_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include <fcntl.h>
#include <unistd.h>

using namespace tavik7test;

namespace {

// Drives one driver context and one simulated station by hand: nothing happens unless a test calls
// process, read or an answer, so each transcript line is one deliberate step. The station's
// Channel only encodes answers; they reach the driver through deliver, just as octets from the
// line would.
class Tavik7Script {
public:
    // Opens the driver with addr as its radio address; the station answers as the same address, so
    // its frames carry the address the driver expects.
    explicit Tavik7Script(uint32_t addr = 1)
        : context(new s_tavik7_radio_control), station(uint8_t(addr), PROTO_MODE_TVK_RADIO_STATION)
    {
        // The context comes from a plain new, which leaves its fields unset, so every field is
        // cleared before radio_addr is set and open runs; tests that set single fields such as
        // req_frrs.f or regs.dv count on the rest being zero.
        std::memset(static_cast<void*>(context.get()), 0, sizeof *context);
        context->radio_addr = addr;
        tavik7_radio_control_open(context.get());
    }
    // Closes the driver before the unique_ptr frees the context.
    ~Tavik7Script() { tavik7_radio_control_close(context.get()); }

    // Gives the driver the current loop time, which the tests move with clock.advance and
    // clock.set, then records the state it reached.
    void process()
    {
        Mux::timeval now;
        Mux::loopTime(now);
        tavik7_radio_control_process(context.get(), now);
        note("process");
    }

    // Moves the test clock without running the driver; ms may be negative, as the stepped-back
    // clock test uses. Nothing reacts until the next process call.
    void advance(long long ms)
    {
        clock.advance(ms);
        transcript += "+" + std::to_string(ms) + " ms\n";
    }

    // Hands the pending request out; its octets.
    Bytes read()
    {
        // 64 octets holds any request these tests see; the longest, a one-register write, is 11.
        uint8_t buffer[64];
        int n = tavik7_radio_control_read(context.get(), buffer, sizeof buffer);
        // A negative result is a status, not a length: no octets are kept and the status goes into
        // the transcript instead, e.g. -201 for a write that cannot be packed.
        Bytes octets(buffer, buffer + (n > 0 ? n : 0));
        note(n >= 0 ? "read [" + hex(octets) + "]" : "read status " + std::to_string(n));
        return octets;
    }

    // Writes the octets to the driver as one chunk from the line, with no framing of its own, so
    // tests can pass several frames at once, fragments or noise. The what argument only names the
    // step in the transcript.
    void deliver(const Bytes& octets, const std::string& what)
    {
        tavik7_radio_control_write(context.get(), octets.data(), int(octets.size()));
        note("answer " + what);
    }
    void answer(const s_tvk_cmd& cmd)
    {
        // The answers' names: a code both sides use has its request's name first.
        std::string name = "RST_?";
        // The name table ends at a row with a null name. Only RST_ rows count, so a code shared
        // with a request gets its answer's name; the loop does not stop, so the last match wins,
        // and with none the step reads RST_?.
        for (const s_proto_tvk_name* row = proto_tvk_packet_const_name; row->name; ++row)
            if (row->id == cmd.msgFunc && std::strncmp(row->name, "RST_", 4) == 0)
                name = row->name;
        deliver(station.encode(cmd), name);
    }
    // Identity 7, power-on 0xFF, transmit allowed, version 1.1: the values the first test finds in
    // c.id.
    void answer_identity() { answer(id_answer(uint8_t(context->radio_addr), 7, 0xFF, true, 1, 1)); }
    // The station's full register set, from which the driver takes 150 MHz (code 6000, kf 2),
    // squelch on and power 50, among others.
    void answer_registers() { answer(regs_answer(uint8_t(context->radio_addr), station_registers())); }

    // Open to connected: identity, then the first register poll.
    void connect()
    {
        process();
        read();
        answer_identity();
        process();
        read();
        answer_registers();
        process();
    }

    // Appends the event with state, substate, task and the four update markers as plain integers,
    // so a transcript pins down every machine state exactly.
    void note(const std::string& event)
    {
        const s_tavik7_radio_control& c = *context;
        char line[160];
        std::snprintf(line, sizeof line, " | state %d sub %d task %d id %d regs %d freq %d sql %d\n", c.state,
                      c.substate, c.task, c.update_id, c.update_regs, c.update_freq, c.update_squelsh);
        transcript += event + line;
    }

    // Declared before context, so it is built before the constructor opens the driver and outlives
    // the close in the destructor.
    Mux::ManualClock clock;
    std::unique_ptr<s_tavik7_radio_control> context;
    // Encodes answers as the station would, addressed as the driver's radio.
    Channel station;
    // Grows with every note and advance; tests compare it whole or clear it to skip the setup.
    std::string transcript;
};

} // namespace

// The read lines show both requests: 01 11 asks address 1 for its identity, and 01 03 00 00 00 1C
// reads 0x1C = 28 registers from register 0. Each marker goes to 2 when its task starts and to 3
// once answered.
TEST(Tavik7Driver, ConnectsAfterTheIdentityAndTheFirstPoll)
{
    Tavik7Script s;
    s.connect();
    EXPECT_EQ(s.transcript,
              "process | state 0 sub 1 task 1 id 2 regs 0 freq 0 sql 0\n"
              "read [01 11 C0 2C] | state 0 sub 2 task 1 id 2 regs 0 freq 0 sql 0\n"
              "answer RST_GET_ID | state 0 sub 0 task 0 id 3 regs 0 freq 0 sql 0\n"
              "process | state 0 sub 1 task 2 id 3 regs 2 freq 0 sql 0\n"
              "read [01 03 00 00 00 1C 44 03] | state 0 sub 2 task 2 id 3 regs 2 freq 0 sql 0\n"
              "answer RST_GET_REGS | state 0 sub 0 task 0 id 3 regs 3 freq 0 sql 0\n"
              "process | state 1 sub 0 task 0 id 3 regs 3 freq 0 sql 0\n");
    const s_tavik7_radio_control& c = *s.context;
    EXPECT_EQ(tavik7_radio_control_isconnected(s.context.get()), 1);
    EXPECT_EQ(c.id.id, 7);
    EXPECT_EQ(c.id.poweron, 0xFF);
    EXPECT_EQ(c.id.flag_tx, 1);
    EXPECT_EQ(c.id.version_major, 1);
    EXPECT_EQ(c.id.version_minor, 1);
    EXPECT_EQ(c.regs.cw, 70000u);
    EXPECT_EQ(c.regs.cntr, 1);
    EXPECT_EQ(c.regs.pkm.power, 50);
    EXPECT_EQ(c.regs.ad[7], 23);
    // Code 6000 on the grid of 100 MHz plus code/120 gives 100 + 6000/120 = 150 MHz.
    EXPECT_FLOAT_EQ(tavik7_radio_control_get_freq(s.context.get()), 150.0f);
    EXPECT_EQ(tavik7_radio_control_get_sql(s.context.get()), 1);
    // The station's values became the requested ones on connecting.
    EXPECT_EQ(c.initialised, 1);
    EXPECT_FLOAT_EQ(c.req_freq, 150.0f);
    EXPECT_EQ(c.req_frrs.kf, 2);
    EXPECT_EQ(c.req_frrs.f, 6000);
    EXPECT_EQ(c.req_squelsh, 1);
    // 0x8004 has bit 15 set, the bit get_sql reports as 1 and set_sql(0) clears, as the squelch
    // test shows.
    EXPECT_EQ(c.req_mr1, 0x8004);
    EXPECT_EQ(c.req_type_emission, -1);
    EXPECT_EQ(tavik7_radio_control_hardware_error(s.context.get()), 0);
}

// Time-outs count from the hand-out of the request (at the time of the last
// process call); poll periods from the start of the poll.
TEST(Tavik7Driver, AnUnansweredIdentityTimesOutAndComesAgainAPeriodAfterItStarted)
{
    // From the identity's hand-out at t it is still waiting at t+4999 and times out at t+5000
    // (substate 3, id back to 0). The poll then times out at t+10000, nothing is due at t+29999,
    // and at t+30000 the identity starts again. The last +5000 shows that a request never read
    // does not time out.
    Tavik7Script s;
    s.process();
    s.read();
    s.advance(4999);
    s.process();
    s.advance(1);
    s.process();
    // The register poll runs meanwhile; the station stays silent.
    s.process();
    s.read();
    s.advance(5000);
    s.process();
    s.advance(19999);
    s.process();
    s.advance(1);
    s.process();
    // A request not handed out does not time out.
    s.advance(5000);
    s.process();
    EXPECT_EQ(s.transcript,
              "process | state 0 sub 1 task 1 id 2 regs 0 freq 0 sql 0\n"
              "read [01 11 C0 2C] | state 0 sub 2 task 1 id 2 regs 0 freq 0 sql 0\n"
              "+4999 ms\n"
              "process | state 0 sub 2 task 1 id 2 regs 0 freq 0 sql 0\n"
              "+1 ms\n"
              "process | state 0 sub 3 task 0 id 0 regs 0 freq 0 sql 0\n"
              "process | state 0 sub 1 task 2 id 0 regs 2 freq 0 sql 0\n"
              "read [01 03 00 00 00 1C 44 03] | state 0 sub 2 task 2 id 0 regs 2 freq 0 sql 0\n"
              "+5000 ms\n"
              "process | state 0 sub 3 task 0 id 0 regs 0 freq 0 sql 0\n"
              "+19999 ms\n"
              "process | state 0 sub 3 task 0 id 0 regs 0 freq 0 sql 0\n"
              "+1 ms\n"
              "process | state 0 sub 1 task 1 id 2 regs 0 freq 0 sql 0\n"
              "+5000 ms\n"
              "process | state 0 sub 1 task 1 id 2 regs 0 freq 0 sql 0\n");
}

TEST(Tavik7Driver, ConnectionIsLostWhenAPollGoesUnanswered)
{
    Tavik7Script s;
    s.connect();
    s.transcript.clear();
    // 30000 ms after connecting the poll is due; its time-out shows as substate 3 first, and the
    // connection drops to state 0 only on the next process call.
    s.advance(30000);
    s.process();
    s.read();
    s.advance(5000);
    s.process();
    s.process();
    EXPECT_EQ(s.transcript,
              "+30000 ms\n"
              "process | state 1 sub 1 task 2 id 3 regs 2 freq 0 sql 0\n"
              "read [01 03 00 00 00 1C 44 03] | state 1 sub 2 task 2 id 3 regs 2 freq 0 sql 0\n"
              "+5000 ms\n"
              "process | state 1 sub 3 task 0 id 3 regs 0 freq 0 sql 0\n"
              "process | state 0 sub 3 task 0 id 3 regs 0 freq 0 sql 0\n");
    EXPECT_EQ(tavik7_radio_control_isconnected(s.context.get()), 0);
}

TEST(Tavik7Driver, ALateAnswerOfAnotherKindLeavesTheWaitingRequestAlone)
{
    Tavik7Script s;
    // The identity goes unanswered, then the register poll; the identity
    // comes again, and the answer to the poll arrives late.
    s.process();
    s.read();
    // At +5000 the identity times out and the poll starts. By the two process calls at +30000 the
    // poll has timed out and the identity is due again, so the last read hands out a new identity
    // request.
    s.advance(5000);
    s.process();
    s.process();
    s.read();
    s.advance(25000);
    s.process();
    s.process();
    s.read();
    s.transcript.clear();
    s.advance(3000);
    // The register answer is applied (regs 3, frequency 150) yet the waiting identity keeps task 1
    // and substate 2. It still times out 5000 ms after its hand-out: 3000 + 1999 falls short by 1
    // ms.
    s.answer_registers();
    s.advance(1999);
    s.process();
    s.advance(1);
    s.process();
    EXPECT_EQ(s.transcript,
              "+3000 ms\n"
              "answer RST_GET_REGS | state 0 sub 2 task 1 id 2 regs 3 freq 0 sql 0\n"
              "+1999 ms\n"
              "process | state 0 sub 2 task 1 id 2 regs 3 freq 0 sql 0\n"
              "+1 ms\n"
              "process | state 0 sub 3 task 0 id 0 regs 3 freq 0 sql 0\n");
    EXPECT_FLOAT_EQ(s.context->freq, 150.0f);
}

TEST(Tavik7Driver, WritesTheFrequencyThenPollsAtOnce)
{
    Tavik7Script s;
    s.connect();
    s.transcript.clear();
    // 150.005 MHz is (150.005 - 100) * 120 = 6000.6 codes, rounded to 6001. Register 5 holds kf 2
    // above the 13 code bits: 2 << 13 = 0x4000 plus 6001 = 0x1771 gives the 57 71 after 01 10 00
    // 05 00 01 02 (address, function, start register 5, one register, two octets).
    tavik7_radio_control_set_freq(s.context.get(), 150.005f);
    s.process();
    Bytes request = s.read();
    // Confirming one register from 5 makes the requested frequency current, and the next process
    // call polls at once rather than waiting out the period.
    s.answer(set_regs_answer(1, 5, 1));
    s.process();
    EXPECT_EQ(s.transcript,
              "process | state 1 sub 1 task 3 id 3 regs 1 freq 2 sql 0\n"
              "read [01 10 00 05 00 01 02 57 71 58 11] | state 1 sub 2 task 3 id 3 regs 1 freq 2 sql 0\n"
              "answer RST_SET_REGS | state 1 sub 0 task 0 id 3 regs 1 freq 3 sql 0\n"
              "process | state 1 sub 1 task 2 id 3 regs 2 freq 3 sql 0\n");
    EXPECT_EQ(request.size(), 11u);
    EXPECT_EQ(s.context->regs.frrs.f, 6001);
    EXPECT_FLOAT_EQ(tavik7_radio_control_get_freq(s.context.get()), float(100.0 + 6001 / 120.0));
}

TEST(Tavik7Driver, AnErrorAnswerToTheSquelchWriteEndsOnlyThatTask)
{
    Tavik7Script s;
    s.connect();
    s.transcript.clear();
    // set_sql(0) clears bit 15 of the requested MR1: 0x8004 becomes 0x0004, the value written to
    // register 3.
    tavik7_radio_control_set_sql(s.context.get(), 0);
    EXPECT_EQ(s.context->req_mr1, 0x0004);
    s.context->update_freq = TAVIK7_UPDATE_WAS;
    s.process();
    s.read();
    // The error answer carries code 3: only the squelch task ends (sql back to 0), while the
    // frequency marker and the connected state stay as they were.
    s.answer(error_answer(1, RST_ERR_SET_REGS, 3));
    EXPECT_EQ(s.transcript,
              "process | state 1 sub 1 task 4 id 3 regs 1 freq 3 sql 2\n"
              "read [01 10 00 03 00 01 02 00 04 A7 A0] | state 1 sub 2 task 4 id 3 regs 1 freq 3 sql 2\n"
              "answer RST_ERR_SET_REGS | state 1 sub 0 task 0 id 3 regs 1 freq 3 sql 0\n");
    EXPECT_EQ(s.context->last_error_set_regs, 3);
    EXPECT_EQ(tavik7_radio_control_protocol_error(s.context.get()), 3);
    EXPECT_EQ(tavik7_radio_control_get_sql(s.context.get()), 1) << "the station's squelch is unchanged";
}

// Kept as the station has always been answered: a confirmed write starting
// above register 4 with enough registers puts the requested frequency in
// force, one starting above 2 the requested MR1.
TEST(Tavik7Driver, AConfirmedWriteTakesTheRequestedValuesByItsRange)
{
    // Each row gives a confirmed write's start register and count, and whether the frequency and
    // the squelch are expected to change.
    struct Case {
        uint16_t reg_addr;
        uint16_t regs_count;
        bool freq;
        bool mr1;
    } cases[] = {
        {5, 1, true, false}, {5, 2, true, true}, {3, 1, false, true}, {3, 0, false, true},
        {4, 1, false, true}, {2, 9, false, false}, {9, 3, false, false}, {8, 3, true, false},
        {6, 0, false, false},
    };
    for (const Case& c : cases) {
        Tavik7Script s;
        // Requested values that differ from the zeroed current ones: code 120 gives 100 + 120/120
        // = 101 MHz and 0x8000 gives squelch 1. No request is outstanding, yet the confirmation is
        // applied.
        s.context->req_frrs.f = 120;
        s.context->req_mr1 = 0x8000;
        s.answer(set_regs_answer(1, c.reg_addr, c.regs_count));
        EXPECT_EQ(s.context->freq == 101.0f, c.freq) << c.reg_addr << "/" << c.regs_count;
        EXPECT_EQ(s.context->squelsh == 1, c.mr1) << c.reg_addr << "/" << c.regs_count;
    }
}

TEST(Tavik7Driver, FrequenciesGoToTheNearestCodeOfTheGrid)
{
    struct Case {
        float mhz;
        int code;
    } cases[] = {
        {150.004f, 6000}, {150.005f, 6001}, {100.0f, 0}, {168.258333f, 8191},
        // Outside the range, or a code beyond the 13 bits of register 5.
        {99.9f, -1}, {500.1f, -1}, {500.0f, -1}, {168.27f, -1}, {NAN, -1},
    };
    // Rounding is to the nearest code: 150.004 gives 6000.48, so 6000, and 168.258333 gives
    // 8190.99996, so 8191, the largest 13-bit code. 168.27 gives 8192.4, past it, so it is refused
    // like values below 100 MHz and NaN.
    for (const Case& c : cases) {
        Tavik7Script s;
        // The preset marker and code show that a refused frequency changes neither.
        s.context->update_freq = TAVIK7_UPDATE_WAS;
        s.context->req_frrs.f = 77;
        tavik7_radio_control_set_freq(s.context.get(), c.mhz);
        if (c.code < 0) {
            EXPECT_EQ(s.context->update_freq, TAVIK7_UPDATE_WAS) << c.mhz;
            EXPECT_EQ(s.context->req_frrs.f, 77) << c.mhz;
        } else {
            EXPECT_EQ(s.context->update_freq, TAVIK7_UPDATE_NEED) << c.mhz;
            EXPECT_EQ(s.context->req_frrs.f, c.code) << c.mhz;
        }
    }
    // req_freq holds the frequency of the chosen code, not the one asked: 100 + 6001/120 =
    // 150.00833.
    Tavik7Script s;
    tavik7_radio_control_set_freq(s.context.get(), 150.005f);
    EXPECT_FLOAT_EQ(s.context->req_freq, 150.008331f);
}

TEST(Tavik7Driver, HardwareErrorOnlyWhileConnected)
{
    Tavik7Script s;
    // Set before connecting, this flag still reports no hardware error.
    s.context->regs.dv[2] = 1;
    EXPECT_EQ(tavik7_radio_control_hardware_error(s.context.get()), 0);
    std::vector<uint16_t> words = station_registers();
    // Register 26 of the poll's 28 carries 0x0010, which reports a hardware error once the driver
    // has connected.
    words[26] = 0x0010;
    s.process();
    s.read();
    s.answer_identity();
    s.process();
    s.read();
    s.answer(regs_answer(1, words));
    s.process();
    EXPECT_EQ(tavik7_radio_control_hardware_error(s.context.get()), 1);
}

// ---- mended behaviour ----------------------------------------------------------

TEST(Tavik7Driver, EveryAnswerOfOneWriteIsApplied)
{
    Tavik7Script s;
    s.process();
    s.read();
    // The register answer comes first although the identity is what was asked; both frames in the
    // one write are applied.
    Bytes both = s.station.encode(regs_answer(1, station_registers()));
    Bytes id = s.station.encode(id_answer(1, 7, 0xFF, true, 1, 1));
    both.insert(both.end(), id.begin(), id.end());
    s.deliver(both, "RST_GET_REGS + RST_GET_ID");
    s.process();
    EXPECT_EQ(s.transcript,
              "process | state 0 sub 1 task 1 id 2 regs 0 freq 0 sql 0\n"
              "read [01 11 C0 2C] | state 0 sub 2 task 1 id 2 regs 0 freq 0 sql 0\n"
              "answer RST_GET_REGS + RST_GET_ID | state 0 sub 0 task 0 id 3 regs 3 freq 0 sql 0\n"
              // Connected; the registers were never polled, so the first poll is due.
              "process | state 1 sub 1 task 2 id 3 regs 2 freq 0 sql 0\n");
}

TEST(Tavik7Driver, AnAnswerInPiecesIsAppliedWhenWhole)
{
    Tavik7Script s;
    s.process();
    s.read();
    Bytes id = s.station.encode(id_answer(1, 7, 0xFF, true, 1, 1));
    // The first 5 octets leave the identity waiting; the rest completes the frame and applies it
    // during that write.
    s.deliver(Bytes(id.begin(), id.begin() + 5), "first 5 octets");
    s.deliver(Bytes(id.begin() + 5, id.end()), "the rest");
    EXPECT_EQ(s.transcript,
              "process | state 0 sub 1 task 1 id 2 regs 0 freq 0 sql 0\n"
              "read [01 11 C0 2C] | state 0 sub 2 task 1 id 2 regs 0 freq 0 sql 0\n"
              "answer first 5 octets | state 0 sub 2 task 1 id 2 regs 0 freq 0 sql 0\n"
              "answer the rest | state 0 sub 0 task 0 id 3 regs 0 freq 0 sql 0\n");
}

// A fragment that never completed would hold back the next answer: a new
// request drops it.
TEST(Tavik7Driver, AStaleFragmentDoesNotHoldBackTheNextAnswer)
{
    Tavik7Script s;
    s.process();
    s.read();
    // A register answer announcing 254 octets, cut off by the line.
    s.deliver(bytes("01 03 FE 00 01"), "fragment");
    // The identity times out and the poll's new request drops the fragment, so the full register
    // answer is read from its first octet.
    s.advance(5000);
    s.process();
    s.process();
    s.read();
    s.answer_registers();
    EXPECT_EQ(s.context->update_regs, TAVIK7_UPDATE_WAS);
}

// Octets of line noise before the answer, in the same write: heads of frames
// whose announced length no answer to the outstanding request has, an unknown
// function code, a checksum that fails once its octets are there. The answer
// behind them is applied at once, not 5 s later by a time-out.
TEST(Tavik7Driver, AnAnswerBehindLineNoiseIsAppliedInTheSameCall)
{
    struct Case {
        const char* noise;
        bool poll; // the outstanding request: the register poll, else the identity
    } cases[] = {
        {"01 03 FF", true}, {"01 03 40", true}, {"01 03 38", true}, {"01 03 00", true},
        {"01 05", true},    {"01", true},       {"01 11", true},    {"01 83", true},
        {"01 03 38", false}, {"01 03 FF 00 01", false}, {"01 10", false}, {"01 91", false},
        {"55 01 03 40 01", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.noise) + (c.poll ? " before the poll's answer" : " before the identity"));
        Tavik7Script s;
        s.process();
        s.read();
        // For the poll cases the identity is answered first, so the register poll is the
        // outstanding request.
        if (c.poll) {
            s.answer_identity();
            s.process();
            s.read();
        }
        Bytes octets = bytes(c.noise);
        const Bytes answer = s.station.encode(c.poll ? regs_answer(1, station_registers())
                                                     : id_answer(1, 7, 0xFF, true, 1, 1));
        octets.insert(octets.end(), answer.begin(), answer.end());
        s.deliver(octets, "noise and answer");
        // Checked straight after the write, with no process call between, so the answer must be
        // applied inside write itself.
        EXPECT_EQ(s.context->task, TAVIK7_TASK_NONE);
        EXPECT_EQ(s.context->substate, TAVIK7_SUBSTATE_NONE);
        EXPECT_EQ(c.poll ? s.context->update_regs : s.context->update_id, TAVIK7_UPDATE_WAS);
        if (c.poll) {
            // One process call then connects, with the frequency from the answer.
            s.process();
            EXPECT_EQ(tavik7_radio_control_isconnected(s.context.get()), 1);
            EXPECT_FLOAT_EQ(tavik7_radio_control_get_freq(s.context.get()), 150.0f);
        } else {
            EXPECT_EQ(s.context->id.id, 7);
        }
    }
}

// An answer cut anywhere, alone or behind noise, still waits for its rest.
TEST(Tavik7Driver, ASplitAnswerStillWaitsForItsRest)
{
    // Cuts at 1, 3, 30 and 60 of the answer's 61 octets (60 leaves only the last CRC octet), each
    // tried alone and behind two kinds of noise.
    for (const char* noise : {"", "01 03 40", "01 03 38"}) {
        for (size_t cut : {1u, 3u, 30u, 60u}) {
            SCOPED_TRACE(std::string("noise '") + noise + "', cut at " + std::to_string(cut));
            Tavik7Script s;
            s.process();
            s.read();
            s.answer_identity();
            s.process();
            s.read();
            Bytes octets = bytes(noise);
            const Bytes answer = s.station.encode(regs_answer(1, station_registers()));
            // 61 = address, function and count octets, 28 registers of two octets each, and two
            // CRC octets.
            ASSERT_EQ(answer.size(), 61u);
            octets.insert(octets.end(), answer.begin(), answer.begin() + long(cut));
            s.deliver(octets, "first piece");
            // Part of an answer leaves the poll sent and waiting; only the rest completes it.
            EXPECT_EQ(s.context->update_regs, TAVIK7_UPDATE_SEND);
            EXPECT_EQ(s.context->substate, TAVIK7_SUBSTATE_WAIT_RESPONSE);
            s.deliver(Bytes(answer.begin() + long(cut), answer.end()), "the rest");
            EXPECT_EQ(s.context->update_regs, TAVIK7_UPDATE_WAS);
            EXPECT_EQ(s.context->substate, TAVIK7_SUBSTATE_NONE);
        }
    }
}

// The loop time never goes back; should a time from an earlier point come in
// all the same, the wait is measured from it rather than stalling until the
// clock catches up.
TEST(Tavik7Driver, AClockSteppedBackDelaysATimeOutByAtMostItsLength)
{
    Tavik7Script s;
    s.process();
    s.read();
    // The clock goes back an hour after the hand-out. The wait then runs from that earlier time,
    // so the time-out comes 5000 ms after it rather than an hour and 5000 ms later.
    s.advance(-3600 * 1000);
    s.process();
    s.advance(4999);
    s.process();
    s.advance(1);
    s.process();
    EXPECT_EQ(s.transcript,
              "process | state 0 sub 1 task 1 id 2 regs 0 freq 0 sql 0\n"
              "read [01 11 C0 2C] | state 0 sub 2 task 1 id 2 regs 0 freq 0 sql 0\n"
              "+-3600000 ms\n"
              "process | state 0 sub 2 task 1 id 2 regs 0 freq 0 sql 0\n"
              "+4999 ms\n"
              "process | state 0 sub 2 task 1 id 2 regs 0 freq 0 sql 0\n"
              "+1 ms\n"
              "process | state 0 sub 3 task 0 id 0 regs 0 freq 0 sql 0\n");
}

TEST(Tavik7Driver, AClockStartingAtZeroStillPollsAtOnceAndThenByPeriod)
{
    Tavik7Script s;
    // Time zero is treated as a real time: the poll still starts right after the identity, and the
    // next one is due 30000 ms after that poll began at 0.
    s.clock.set(Mux::timeval(0, 0));
    s.process();
    s.read();
    s.answer_identity();
    s.process();
    EXPECT_EQ(s.context->task, TAVIK7_TASK_GET_ALL_REGS);
    s.read();
    s.answer_registers();
    s.advance(29999);
    s.process();
    EXPECT_EQ(s.context->task, TAVIK7_TASK_NONE);
    s.advance(1);
    s.process();
    EXPECT_EQ(s.context->task, TAVIK7_TASK_GET_ALL_REGS);
}

// A write whose value cannot be packed would hold its task in "send request"
// and stop every poll: it ends with the status instead.
TEST(Tavik7Driver, AWriteThatCannotBeBuiltEndsItsTask)
{
    Tavik7Script s;
    s.connect();
    s.transcript.clear();
    // Code 9000 is beyond the 13 bits of register 5 (largest 8191), so the write cannot be packed.
    // read returns -201, the task and the frequency marker drop to 0, and the next process call
    // starts the poll.
    s.context->req_frrs.f = 9000;
    s.context->update_freq = TAVIK7_UPDATE_NEED;
    s.process();
    s.read();
    s.process();
    EXPECT_EQ(s.transcript,
              "process | state 1 sub 1 task 3 id 3 regs 1 freq 2 sql 0\n"
              "read status -201 | state 1 sub 0 task 0 id 3 regs 1 freq 0 sql 0\n"
              "process | state 1 sub 1 task 2 id 3 regs 2 freq 0 sql 0\n");
}

// ---- status text -----------------------------------------------------------------

TEST(Tavik7Driver, StatusTextOfAFreshContext)
{
    Tavik7Script s;
    char text[TAVIK7_TEXT_SIZE];
    int length = tavik7_radio_control_show(s.context.get(), text, sizeof text);
    std::string shown(text);
    EXPECT_EQ(length, int(shown.size()));
    // rfind at position 0 can match only at the start, so this checks that the text begins with
    // these lines: a fresh context shows no connection and both time-outs in ms.
    EXPECT_EQ(shown.rfind("\nShow Tavik 7 status:\n         Control :\n      radio addr : 1,\n"
                          " TO send request : 30000,\nTO wait response : 5000,\n"
                          "           state : no connection(0),\n",
                          0),
              0u)
        << shown;
    EXPECT_NE(shown.find("         squelsh : no config(-1),\n[mr1]        reg : 0x0000,\n"), std::string::npos);
    EXPECT_NE(shown.find("         squelsh : no config(-1),\n[mr1]        mr1 : 0x0000,\n"), std::string::npos);
    // The stored text keeps the percent sign doubled; the descriptor output writes it once.
    EXPECT_NE(shown.find("[varu]        kf : 60%% /  -6 dBm(0),\n"), std::string::npos);
    EXPECT_NE(shown.find("[pkm]   power, W : 0,\n"), std::string::npos);
    EXPECT_NE(shown.find("[sql]        sql : 6 dB(0),\n"), std::string::npos);
    const std::string last = "[dv3]            : 0x0000,\n[dv4]            : 0x0000,\n";
    EXPECT_EQ(shown.substr(shown.size() - last.size()), last);
    EXPECT_NE(shown.find("[ad7]            : 0x0000,\n[dv1]            : 0x0000,\n"), std::string::npos);
    // 63 lines in all, the last being dv4.
    EXPECT_EQ(std::count(shown.begin(), shown.end(), '\n'), 63);

    // With 32 octets the text is cut to 31 plus the terminator, yet show still returns the full
    // length.
    char small[32];
    EXPECT_EQ(tavik7_radio_control_show(s.context.get(), small, sizeof small), length);
    EXPECT_EQ(std::string(small), shown.substr(0, 31));
}

TEST(Tavik7Driver, StatusTextOnADescriptorShowsPercentSignsOnce)
{
    Tavik7Script s;
    s.connect();
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    int length = tavik7_radio_control_showfd(s.context.get(), pipe_fds[1]);
    // Closing the write end lets the read loop below see end of file once the pipe is drained.
    close(pipe_fds[1]);
    std::string written;
    char chunk[4096];
    for (ssize_t n; (n = ::read(pipe_fds[0], chunk, sizeof chunk)) > 0;)
        written.append(chunk, size_t(n));
    close(pipe_fds[0]);
    EXPECT_EQ(length, int(std::strlen(s.context->text)));
    // One octet shorter than the stored text: the kf line's doubled percent sign is written once.
    EXPECT_EQ(written.size(), size_t(length - 1));
    EXPECT_NE(written.find("[varu]        kf : 80% /  -0 dBm(2),\n"), std::string::npos) << written;
    EXPECT_NE(written.find("[pkm]   power, W : 5,\n"), std::string::npos) << "tenths of a watt on the 5 W model";
    EXPECT_NE(written.find("           state : work(1),\n"), std::string::npos);
    EXPECT_NE(written.find("[cw]          cw : 70000,\n"), std::string::npos);
    EXPECT_NE(written.find("[id]     version : 1.1,\n"), std::string::npos);
    EXPECT_NE(written.find("       freq, MHz : 150.000000,\n"), std::string::npos);
}

// The cw register pair is an unsigned 32-bit value, shown whole on any host.
TEST(Tavik7Driver, StatusTextShowsTheWholeUnsignedCw)
{
    Tavik7Script s;
    // 4000000000 is above the largest signed 32-bit value, so a signed format would show it as
    // negative.
    s.context->regs.cw = 4000000000u;
    char text[TAVIK7_TEXT_SIZE];
    tavik7_radio_control_show(s.context.get(), text, sizeof text);
    EXPECT_NE(std::string(text).find("[cw]          cw : 4000000000,\n"), std::string::npos) << text;
}

TEST(Tavik7Driver, ANullContextDoesNothing)
{
    Mux::timeval now;
    uint8_t octets[8] = {};
    char text[8];
    // Every entry point accepts a null context and returns 0, except the squelch and emission
    // getters, which return -1, and the frequency getter, which returns 0.0.
    EXPECT_EQ(tavik7_radio_control_open(nullptr), 0);
    EXPECT_EQ(tavik7_radio_control_process(nullptr, now), 0);
    EXPECT_EQ(tavik7_radio_control_read(nullptr, octets, 8), 0);
    EXPECT_EQ(tavik7_radio_control_write(nullptr, octets, 8), 0);
    EXPECT_EQ(tavik7_radio_control_show(nullptr, text, 8), 0);
    EXPECT_EQ(tavik7_radio_control_get_sql(nullptr), -1);
    EXPECT_EQ(tavik7_radio_control_get_type_emission(nullptr), -1);
    EXPECT_EQ(tavik7_radio_control_get_freq(nullptr), 0.0f);
    EXPECT_EQ(tavik7_radio_control_isconnected(nullptr), 0);
    EXPECT_EQ(tavik7_radio_control_close(nullptr), 0);
}
