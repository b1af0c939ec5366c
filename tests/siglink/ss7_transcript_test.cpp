// Golden transcripts: two SS7 level-2 engines back to back with every trace
// switch on; every signal unit on the line, every state change, every report
// to the layer above and every line on the log and error streams written
// down and compared with the stored text in golden/. A change of behaviour
// shows as a readable diff; KELVORD_UPDATE_GOLDEN=1 rewrites the stored
// texts after the change has been read and found right.

#include "ss7_support.h"

#include "../framework/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iostream>

using namespace ss7test;

namespace {

// A stream's lines, each with a prefix, into the journal as they are written,
// so that they stand in the order they happened among the other entries.
class Into : public std::streambuf {
public:
    Into(std::ostream& stream, std::ostream& journal, const char* prefix)
        : stream_(stream), journal_(journal), prefix_(prefix), saved_(stream.rdbuf(this))
    {
    }
    ~Into() override { stream_.rdbuf(saved_); }

protected:
    int overflow(int c) override
    {
        if (atStart_)
            journal_ << prefix_;
        journal_.put(char(c));
        atStart_ = c == '\n';
        return c;
    }

private:
    std::ostream& stream_;
    std::ostream& journal_;
    const char* prefix_;
    std::streambuf* saved_;
    bool atStart_ = true;
};

class BackToBack {
public:
    BackToBack()
    {
        setup(a, "  A: ", 1);
        setup(b, "  B: ", 2);
    }

    void note(const std::string& line) { journal << line << "\n"; }

    // Drops the next n signal units `from` sends.
    void lose(Ss7Link& from, unsigned n) { lose_[&from == &a ? 0 : 1] = n; }

    // Delivers signal units one at a time, each side in turn, until the line
    // is quiet.
    void pump()
    {
        for (int guard = 0; guard < 10000; ++guard) {
            bool moved = step(a, b, 0, "A>B ") | step(b, a, 1, "B>A ");
            if (!moved)
                return;
        }
        note("!! the line did not become quiet");
    }

    void wait(unsigned ms)
    {
        note("+" + std::to_string(ms) + " ms");
        for (unsigned done = 0; done < ms; done += 100) {
            lapdtest::advance(clock, 100);
            states();
            pump();
        }
    }

    std::string text() const { return journal.str(); }

    Mux::ManualClock clock;
    std::ostringstream journal;
    Into log{std::clog, journal, "    log| "};
    Into errors{std::cerr, journal, "    err| "};
    Ss7Link a;
    Ss7Link b;

private:
    void setup(Ss7Link& link, const char* prefix, unsigned trunk)
    {
        link.stack.journal = &journal;
        link.stack.prefix = prefix;
        link.slc->set_linkno(trunk);
        link.slc->set_dpc(100 + trunk);
        link.slc->set_slc(trunk);
        SLC::Trace& t = link.slc->trace;
        t.state = t.raw_receive = t.raw_transmit = t.mtp_transmit = t.mtp_receive = t.mtp_activate = t.timers =
            t.msu_processing = true;
        states_[trunk - 1] = link.state();
    }

    void states()
    {
        Ss7Link* links[2] = {&a, &b};
        for (int i = 0; i < 2; ++i) {
            unsigned s = links[i]->state();
            if (s != states_[i])
                journal << "  " << (i ? "B" : "A") << " state " << SLC::state_name(states_[i]) << " -> "
                        << SLC::state_name(s) << "\n";
            states_[i] = s;
        }
    }

    bool step(Ss7Link& from, Ss7Link& to, int side, const char* arrow)
    {
        states();
        if (from.wire.sent.empty())
            return false;
        Bytes frame = from.wire.sent.front();
        from.wire.sent.pop_front();
        if (lose_[side] > 0) {
            --lose_[side];
            journal << arrow << hex(frame) << "   (lost)\n";
            return true;
        }
        journal << arrow << hex(frame) << "\n";
        to.rx(frame);
        states();
        return true;
    }

    unsigned states_[2];
    unsigned lose_[2] = {0, 0};
};

void compareWithGolden(const std::string& name, const std::string& actual)
{
    std::string path = std::string(SIGLINK_GOLDEN_DIR) + "/" + name + ".txt";
    if (std::getenv("KELVORD_UPDATE_GOLDEN")) {
        std::ofstream(path) << actual;
        return;
    }
    std::string expected = testsupport::readFile(path);
    EXPECT_FALSE(expected.empty()) << "no stored transcript " << path;
    EXPECT_EQ(actual, expected) << "transcript " << name;
}

} // namespace

TEST(Ss7Transcript, AlignmentTransferLossAndDeactivation)
{
    BackToBack line;
    line.note("A: activation");
    line.a.slc->activate();
    line.pump();
    line.wait(8200);
    line.note("A: two MSUs, the second lost; B: one");
    line.a.send(4, 0x10);
    line.lose(line.a, 1);
    line.a.send(4, 0x20);
    line.b.send(3, 0x80);
    line.pump();
    line.note("A: one more, which shows the gap");
    line.a.send(4, 0x30);
    line.pump();
    line.note("A: deactivation");
    line.a.slc->deactivate();
    line.pump();
    compareWithGolden("ss7_alignment_transfer_loss", line.text());
}

TEST(Ss7Transcript, EmergencyAlignmentThenASilentFarEnd)
{
    BackToBack line;
    line.a.slc->set_emergency(true);
    line.b.slc->set_emergency(true);
    line.note("B: activation, both in emergency");
    line.b.slc->activate();
    line.pump();
    line.wait(500);
    line.note("A goes silent; B sends an MSU");
    line.lose(line.a, 1000);
    line.b.send(3, 0x01);
    line.pump();
    line.wait(12000);
    compareWithGolden("ss7_emergency_silent_far_end", line.text());
}
