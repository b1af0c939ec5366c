// Golden transcripts: two engines back to back, user and network side, with
// every frame on the line, every state change and every report to the layer
// above written down and compared with the stored text in golden/. A change
// of behaviour shows as a readable diff; KELVORD_UPDATE_GOLDEN=1 rewrites
// the stored texts after the change has been read and found right.

#include "lapd_support.h"

#include "../framework/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iostream>

using namespace lapdtest;
using ISDN::LAPD;
using ISDN::Side;

namespace {

class BackToBack {
public:
    explicit BackToBack(bool bri = false) : user(Side::user, bri), net(Side::network, bri)
    {
        user.stack.journal = &journal;
        user.stack.prefix = "  U: ";
        net.stack.journal = &journal;
        net.stack.prefix = "  N: ";
        user.lapd->set_linkno(1);
        net.lapd->set_linkno(2);
        states_[0] = user.state();
        states_[1] = net.state();
    }

    void note(const std::string& line) { journal << line << "\n"; }

    // Drops n frames that `from` sends, after letting `after` more pass.
    void lose(Link& from, unsigned n, unsigned after = 0)
    {
        int side = &from == &user ? 0 : 1;
        pass_[side] = after;
        lose_[side] = n;
    }

    // Delivers frames one at a time, each side in turn, until the line is quiet.
    void pump()
    {
        for (int guard = 0; guard < 10000; ++guard) {
            bool moved = step(user, net, 0, "U>N ") | step(net, user, 1, "N>U ");
            if (!moved)
                return;
        }
        note("!! the line did not become quiet");
    }

    // Moves the clock; each expiry and its frames are written down.
    void wait(unsigned ms)
    {
        note("+" + std::to_string(ms) + " ms");
        for (unsigned done = 0; done < ms; done += 100) {
            advance(clock, 100);
            states();
            pump();
        }
    }

    void states()
    {
        Link* links[2] = {&user, &net};
        for (int i = 0; i < 2; ++i) {
            unsigned s = links[i]->state();
            if (s != states_[i])
                note(std::string("  ") + (i ? "N" : "U") + " state " + std::to_string(states_[i]) + " -> "
                     + std::to_string(s) + " " + ISDN::statetext(uint8_t(s)));
            states_[i] = s;
        }
    }

    std::string text() const { return journal.str(); }

    Mux::ManualClock clock;
    std::ostringstream journal;
    Link user;
    Link net;

private:
    bool step(Link& from, Link& to, int side, const char* arrow)
    {
        states();
        if (from.wire.sent.empty())
            return false;
        Bytes frame = from.wire.sent.front();
        from.wire.sent.pop_front();
        if (pass_[side] > 0) {
            --pass_[side];
        } else if (lose_[side] > 0) {
            --lose_[side];
            note(arrow + hex(frame) + "   (lost)");
            return true;
        }
        note(arrow + hex(frame));
        to.rx(frame);
        states();
        return true;
    }

    unsigned states_[2];
    unsigned lose_[2] = {0, 0};
    unsigned pass_[2] = {0, 0};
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

TEST(LapdTranscript, PrimaryRateEstablishDataAndRelease)
{
    testsupport::Capture log(std::clog);
    BackToBack line;
    line.note("user: DL-ESTABLISH");
    line.user.lapd->activate();
    line.pump();
    line.note("user: three messages, network: two");
    line.user.send({0x08, 0x02, 0x00, 0x01, 0x05});
    line.user.send({0x08, 0x02, 0x00, 0x01, 0x7B});
    line.net.send({0x08, 0x02, 0x80, 0x01, 0x02});
    line.user.send({0x08, 0x02, 0x00, 0x01, 0x4D});
    line.net.send({0x08, 0x02, 0x80, 0x01, 0x5A});
    line.pump();
    line.note("user: DL-RELEASE");
    line.user.lapd->deactivate();
    line.pump();
    compareWithGolden("pri_establish_data_release", line.text());
    EXPECT_EQ(line.user.lapd->statistics().rxCount, 2u);
    EXPECT_EQ(line.net.lapd->statistics().rxCount, 3u);
}

TEST(LapdTranscript, PrimaryRateLostFramesAreRecoveredInOrder)
{
    testsupport::Capture log(std::clog);
    BackToBack line;
    line.note("network: DL-ESTABLISH");
    line.net.lapd->activate();
    line.pump();
    line.note("user: four messages, the second and third lost");
    line.lose(line.user, 2, 1);
    line.user.send({0x01});
    line.user.send({0x02});
    line.user.send({0x03});
    line.user.send({0x04});
    line.pump();
    line.note("network: a message whose acknowledgement is lost");
    line.net.send({0x81});
    line.lose(line.user, 1);
    line.pump();
    line.wait(1000);
    // And a lost I frame in the middle of a burst.
    line.note("user: three more, the first lost");
    line.lose(line.user, 1);
    line.user.send({0x05});
    line.user.send({0x06});
    line.user.send({0x07});
    line.pump();
    line.wait(1000);
    compareWithGolden("pri_lost_frames", line.text());
}

TEST(LapdTranscript, PrimaryRateIdleSupervisionAndSilentPeer)
{
    testsupport::Capture log(std::clog);
    BackToBack line;
    line.note("user: DL-ESTABLISH");
    line.user.lapd->activate();
    line.pump();
    line.wait(10000);
    line.note("the network goes silent");
    line.lose(line.net, 100);
    line.wait(20000);
    compareWithGolden("pri_idle_and_silent_peer", line.text());
}

TEST(LapdTranscript, BasicRateTeiAssignmentThenLink)
{
    testsupport::Capture log(std::clog);
    BackToBack line(true);
    auto managed = [&](uint16_t ri, uint8_t type, unsigned ai) {
        Bytes m{0xFE, 0xFF, 0x03, 0x0F, uint8_t(ri), uint8_t(ri >> 8), type, uint8_t(ai * 2 + 1)};
        line.note("N>U " + hex(m) + "   (management)");
        line.user.rx(m);
        line.states();
    };
    line.note("network: identity remove, all TEIs");
    managed(0, 6, 127);
    Bytes request = line.user.wire.sent.front();
    line.user.wire.sent.pop_front();
    line.note("U>N " + hex(request).substr(0, 12) + "RI RI" + hex(request).substr(17) + "   (identity request)");
    line.note("network: identity assigned, TEI 64, with the request's Ri");
    managed(uint16_t(request[4] | request[5] << 8), 2, 64);
    line.net.lapd->mdl_assign(64);
    line.states();
    line.note("user: DL-ESTABLISH");
    line.user.lapd->activate();
    line.pump();
    line.user.send({0x08, 0x01, 0x01, 0x05});
    line.net.send({0x08, 0x01, 0x81, 0x02});
    line.pump();
    line.note("network: identity check, all TEIs");
    managed(0, 4, 127);
    Bytes answer = line.user.wire.sent.front();
    line.user.wire.sent.pop_front();
    line.note("U>N " + hex(answer).substr(0, 12) + "RI RI" + hex(answer).substr(17) + "   (check response)");
    compareWithGolden("bri_tei_then_link", line.text());
}
