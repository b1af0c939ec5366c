// The serial line controller on real pseudo-terminals: the test plays the
// board on the master side, the controller opens the slave by its path.

#include "zurkgw/uart_ctl.h"

#include "framework/manual_clock.h"
#include "framework/multiplexer.h"
#include "tests/lineif/lineif_support.h"
#include "tests/zurkgw/zurkgw_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

using namespace lineif;
using namespace zurkgw;
using lineif_test::Bytes;
using lineif_test::Channel;

namespace {

// Keeps each ProtoZurkNotify call as one batch of packet texts, so tests can tell how many
// notifications came and which packets each carried.
struct Recorder : IProtoZurkNotify {
    std::vector<std::vector<std::string>> batches;
    void ProtoZurkNotify(const ZURKGW::ProtoZurkPackets& packets) override
    {
        std::vector<std::string> batch;
        for (const auto& p : packets.get_packets())
            batch.push_back(zurkgw_test::text(p));
        batches.push_back(batch);
    }
};

// A packet from the gateway to dst, whose payload is read from its text form, e.g. "gw-get-id :
// NULL".
ZURKGW::ProtoZurkPacket packet(int id, int dst, const char* payload)
{
    ZURKGW::ProtoZurkPacket p;
    p.set_msgID().setFromInt(id);
    p.set_dstAddr().setFromInt(dst);
    p.set_srcAddr().setFromInt(ZURKGW::ProtoZurkAddress::lgw);
    std::istringstream in(payload);
    in >> p.set_payload();
    return p;
}

// An RS-485 command of size values counting 0 to 99 and then over again, e.g. size 3 gives { 0, 1,
// 2 }. Large sizes make long frames that fill the line quickly.
ZURKGW::ProtoZurkPacket rs485(int size)
{
    std::string payload = "gw-rad-rs485-cmd : { payload { ";
    for (int i = 0; i < size; ++i)
        payload += (i ? ", " : "") + std::to_string(i % 100);
    payload += " } }";
    return packet(GW_RAD_RS485_CMD, 3, payload.c_str());
}

// A board's frame of one record.
Bytes boardFrame(int mode, const std::function<void(s_data_cmd&)>& fill)
{
    // The source is 2 for a digital board and 3 otherwise. fill runs after this, so it may change
    // both, as the remote keep-alive does with source 1.
    auto record = zurkgw_test::blank();
    record.dstAddr = PROTO_ADDR_LGW;
    record.srcAddr = mode == PROTO_MODE_DIGITAL ? 2 : 3;
    fill(record);
    Channel board(mode);
    return board.send(record);
}

// The line's octets decoded by both boards: the ids of the good records.
std::vector<int> idsOnLine(const Bytes& line)
{
    // Both decoders see the whole line. The ids come back as all good analog records and then all
    // good digital ones, not in line order. So a list of get-id to 3, select-channel to 2 and
    // rs485 to 3 reads back as get-id, rs485, select-channel.
    Channel digital(PROTO_MODE_DIGITAL), analog(PROTO_MODE_ANALOG);
    digital.feed(line);
    analog.feed(line);
    std::vector<int> ids;
    for (auto* board : {&analog, &digital})
        for (const auto& r : board->records())
            if (r.cmdStatus == CONVERT_OK)
                ids.push_back(r.msgID);
    return ids;
}

// Taken by value, so a + b + c chains without touching its operands.
Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A digital board's DLI_SET_ID frames of 20 octets, ids counting from 0,
// each behind the given octets.
Bytes setIdFrames(int frames, const Bytes& beforeEach)
{
    // One channel encodes every frame, and the id is cast to one octet, so frame 256 carries id 0
    // again; callers compare against i % 256.
    Channel board(PROTO_MODE_DIGITAL);
    Bytes line;
    for (int i = 0; i < frames; ++i) {
        auto record = zurkgw_test::blank();
        record.dstAddr = PROTO_ADDR_LGW;
        record.srcAddr = 2;
        record.msgID = DLI_SET_ID;
        record.payload.id.id = std::uint8_t(i);
        const Bytes frame = board.send(record);
        // Every frame is 20 octets, so the line is frames times 20 plus the octets put before each
        // frame.
        EXPECT_EQ(20u, frame.size());
        line.insert(line.end(), beforeEach.begin(), beforeEach.end());
        line.insert(line.end(), frame.begin(), frame.end());
    }
    return line;
}

class UartCtl : public ::testing::Test {
protected:
    void SetUp() override
    {
        char name[256];
        // The slave's name is what the controller gets as its device, so it opens the slave itself
        // like any serial line.
        ASSERT_EQ(0, openpty(&master, &slave, name, nullptr, nullptr));
        path = name;
        // A non-blocking master lets writes stop short when the pseudo-terminal is full and lets
        // reads return at once, instead of hanging the test.
        fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
        ctl.config().device = path;
        ctl.setListener(&listener);
        // The controller logs to std::clog. Catching it here lets tests search the text, and
        // TearDown puts the old buffer back.
        saved = std::clog.rdbuf(log.rdbuf());
    }
    void TearDown() override
    {
        std::clog.rdbuf(saved);
        // The hang-up test closes the master itself and sets it to -1.
        if (master >= 0)
            ::close(master);
        ::close(slave);
    }
    // Runs times passes of the multiplexer that do not wait. Timers are due only once
    // clock.advance has moved the manual clock far enough.
    void pass(int times = 3)
    {
        for (int i = 0; i < times; ++i)
            multiplexer.pass(0);
    }
    // Writes all octets at once; the test fails if the non-blocking master takes fewer.
    void toLine(const Bytes& bytes) { ASSERT_EQ(ssize_t(bytes.size()), ::write(master, bytes.data(), bytes.size())); }
    // Collects everything the controller wrote, reading until 50 ms pass with nothing ready or a
    // read fails. An empty result means nothing came.
    Bytes fromLine()
    {
        Bytes out;
        unsigned char chunk[4096];
        for (;;) {
            pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                break;
            const ssize_t n = ::read(master, chunk, sizeof chunk);
            if (n <= 0)
                break;
            out.insert(out.end(), chunk, chunk + n);
        }
        return out;
    }
    // Writes the octets as fast as the pseudo-terminal takes them and runs
    // the loop until `expected` packets came or no more come: the ids of the
    // dli-set-id packets in the order the listener got them (-1 for any other).
    std::vector<int> setIdsThroughLine(const Bytes& line, size_t expected)
    {
        std::vector<int> ids;
        size_t written = 0, taken = listener.batches.size();
        for (int idle = 0; idle < 100 && ids.size() < expected;) {
            // Writes may be partial once the pseudo-terminal is full. The position therefore
            // advances only by what was taken, and the rest goes out on a later round, after the
            // controller has read.
            if (written < line.size()) {
                const ssize_t n = ::write(master, line.data() + written, line.size() - written);
                if (n > 0)
                    written += size_t(n);
            }
            const size_t before = ids.size();
            multiplexer.pass(10);
            for (; taken < listener.batches.size(); ++taken)
                for (const std::string& text : listener.batches[taken]) {
                    const size_t at = text.find("dli-set-id : { id ");
                    // 18 is the length of the searched text, so atoi starts at the id's digits.
                    ids.push_back(at == std::string::npos ? -1 : std::atoi(text.c_str() + at + 18));
                }
            // Rounds without a new id are counted, and any progress resets the count. The loop
            // ends after 100 idle rounds in a row or once enough ids came.
            idle = ids.size() > before ? 0 : idle + 1;
        }
        EXPECT_EQ(line.size(), written);
        return ids;
    }
    std::string stty()
    {
        std::string out;
        // If popen fails or prints nothing, the result is a lone space and every word check fails.
        FILE* p = ::popen(("stty -F " + path + " -a").c_str(), "r");
        char line[512];
        while (p && std::fgets(line, sizeof line, p))
            out += line;
        for (char& c : out)
            if (c == '\n')
                c = ' ';
        if (p)
            ::pclose(p);
        // Newlines become spaces and a space leads, so a word can be matched with spaces on both
        // sides even at the start of a line. For example, " cread " does not match inside
        // "-cread".
        return " " + out;
    }

    // Drives the controller's timers; it moves only when a test advances it.
    Mux::ManualClock clock;
    int master = -1;
    int slave = -1;
    std::string path;
    Recorder listener;
    std::ostringstream log;
    std::streambuf* saved = nullptr;
    // Declared last, so it is constructed after the clock, listener and log buffer and destroyed
    // before them.
    ProtoZurkUartCtl ctl;
};

// A pseudo-terminal forces CS8 and clears PARENB whatever it is given, so
// size and parity are read from the record the controller applied; stty
// shows the rest as the kernel holds it.
struct Setting {
    // baud, dataBits, parity and stopBits go into the controller's configuration; speed and cflag
    // are what must result.
    int baud, dataBits, parity, stopBits;
    speed_t speed;
    tcflag_t cflag; // size, parity and stop bits applied
    std::vector<std::string> stty; // words that `stty -a` must show
};

TEST_F(UartCtl, AppliesTheRawSettingsOfTheConfiguration)
{
    // As the table shows, 230400 is applied as 9600. Data bits 5 and 8 give CS8 and 7 gives CS7.
    // Parity 1 is odd, 2 is even and 3 is none. Only stop bits 2 sets CSTOPB.
    const Setting cases[] = {
        {115200, 8, 0, 1, B115200, CS8, {"speed 115200 baud", " -parodd ", " -cstopb "}},
        {230400, 8, 0, 1, B9600, CS8, {"speed 9600 baud;"}},
        {75, 5, 1, 1, B75, CS8 | PARENB | PARODD, {"speed 75 baud", " parodd "}},
        {19200, 7, 2, 2, B19200, CS7 | PARENB | CSTOPB, {"speed 19200 baud", " -parodd ", " cstopb "}},
        {9600, 8, 3, 0, B9600, CS8, {" -parodd ", " -cstopb "}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.baud);
        ctl.config().baud = c.baud;
        ctl.config().dataBits = c.dataBits;
        ctl.config().parity = c.parity;
        ctl.config().stopBits = c.stopBits;
        ctl.TryOpen();
        // The pseudo-terminal refuses the line-users request: the line stays open.
        ASSERT_TRUE(ctl.isOpen());
        EXPECT_FALSE(ctl.reopenPending());
        // CREAD and CLOCAL are set in every case, besides the bits from the table.
        EXPECT_EQ(c.cflag | CREAD | CLOCAL,
                  ctl.appliedSettings().c_cflag & (CSIZE | PARENB | PARODD | CSTOPB | CREAD | CLOCAL));

        termios t;
        ASSERT_EQ(0, tcgetattr(slave, &t));
        // Of the input flags only IGNPAR is left, which stty also shows as -icrnl and -ixon.
        EXPECT_EQ(tcflag_t(IGNPAR), t.c_iflag);
        EXPECT_EQ(0u, t.c_oflag & OPOST);
        EXPECT_EQ(0u, t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN));
        EXPECT_EQ(c.speed, cfgetospeed(&t));
        EXPECT_EQ(c.speed, cfgetispeed(&t));
        // VMIN 1 with VTIME 0 makes a read return as soon as one octet is there, with no
        // inter-octet timer.
        EXPECT_EQ(1, t.c_cc[VMIN]);
        EXPECT_EQ(0, t.c_cc[VTIME]);
        const std::string shown = stty();
        for (const auto& word : c.stty)
            EXPECT_NE(std::string::npos, shown.find(word)) << word << " in" << shown;
        for (const char* word : {" cread ", " clocal ", " -icanon ", " -echo ", " -isig ", " -opost ", " ignpar ",
                                 " -icrnl ", " -ixon ", " min = 1;", " time = 0;"})
            EXPECT_NE(std::string::npos, shown.find(word)) << word << " in" << shown;
        // Closed every time, so the next case opens and applies its settings afresh.
        ctl.Close();
    }
}

TEST_F(UartCtl, RestoresTheSavedSettingsOnCloseAndDestruction)
{
    termios before;
    ASSERT_EQ(0, tcgetattr(slave, &before));
    // The slave starts canonical, so a raw setting left behind would show in the flags.
    ASSERT_NE(0u, before.c_lflag & ICANON);
    ctl.TryOpen();
    ctl.Close();
    termios after;
    ASSERT_EQ(0, tcgetattr(slave, &after));
    EXPECT_EQ(before.c_lflag, after.c_lflag);
    EXPECT_EQ(before.c_oflag, after.c_oflag);
    {
        // A second controller in its own scope: here its destructor, not Close, must restore the
        // settings.
        ProtoZurkUartCtl other;
        other.config().device = path;
        other.TryOpen();
        ASSERT_TRUE(other.isOpen());
        ASSERT_EQ(0, tcgetattr(slave, &after));
        EXPECT_EQ(0u, after.c_lflag & ICANON);
    }
    ASSERT_EQ(0, tcgetattr(slave, &after));
    EXPECT_EQ(before.c_lflag, after.c_lflag);
}

TEST_F(UartCtl, RetriesEveryTwentySecondsWhileTheLineIsHeldOrMissing)
{
    int asked = 0, users = 2;
    // Reports two users of the line each time it is asked, which keeps the open refused while
    // users is 2.
    ctl.setLineUsers([&](int, int* count) {
        ++asked;
        *count = users;
        return 0;
    });
    ctl.TryOpen();
    EXPECT_FALSE(ctl.isOpen());
    EXPECT_TRUE(ctl.reopenPending());
    // At 19999 ms nothing is retried; at 20000 ms the line users are asked again. Once they report
    // 1, the next retry opens the line.
    clock.advance(19999);
    pass();
    EXPECT_EQ(1, asked);
    clock.advance(1);
    pass();
    EXPECT_EQ(2, asked);
    EXPECT_FALSE(ctl.isOpen());
    users = 1;
    clock.advance(20000);
    pass();
    EXPECT_TRUE(ctl.isOpen());
    EXPECT_FALSE(ctl.reopenPending());
    ctl.Close();

    // A device that does not exist also arms the reopen instead of failing for good, and Close
    // cancels the pending reopen.
    ctl.config().device = path + "-missing";
    ctl.TryOpen();
    EXPECT_FALSE(ctl.isOpen());
    EXPECT_TRUE(ctl.reopenPending());
    ctl.Close();
    EXPECT_FALSE(ctl.reopenPending());
    // Without debug, none of these refusals is logged.
    EXPECT_TRUE(log.str().empty()) << log.str();
}

TEST_F(UartCtl, BoardFramesSplitAtOddPlacesReachTheListenerAsOneBatch)
{
    ctl.setDebug(true);
    ctl.TryOpen();
    Bytes bytes = boardFrame(PROTO_MODE_DIGITAL, [](s_data_cmd& r) {
        r.msgID = DLI_SET_ID;
        r.payload.id.id = 4;
    });
    const Bytes second = boardFrame(PROTO_MODE_ANALOG, [](s_data_cmd& r) {
        r.msgID = ALI_GGS_STATE;
        r.payload.ggs_state = {1, 3, 0};
    });
    bytes.insert(bytes.end(), second.begin(), second.end());

    // A whole header and half a payload.
    toLine(Bytes(bytes.begin(), bytes.begin() + 17));
    pass();
    EXPECT_TRUE(listener.batches.empty());
    // With debug on, the half record is logged as lacking raw data, and nothing reaches the
    // listener until the rest comes.
    EXPECT_NE(std::string::npos, log.str().find("zurkgw: error unpacked message = 0 status = "
                                                "'CONVERT_NOT_ENOUGHT_RAW_DATA'(-202)\n"))
        << log.str();

    toLine(Bytes(bytes.begin() + 17, bytes.end()));
    pass();
    // Both records arrive in a single notification, the digital one first, as on the line.
    ASSERT_EQ(1u, listener.batches.size());
    ASSERT_EQ(2u, listener.batches[0].size());
    EXPECT_NE(std::string::npos, listener.batches[0][0].find("dli-set-id")) << listener.batches[0][0];
    EXPECT_NE(std::string::npos, listener.batches[0][1].find("ali-ggs-state")) << listener.batches[0][1];
}

TEST_F(UartCtl, ARecordWithoutPacketIsSkippedAndCarriesNothingIntoTheNext)
{
    ctl.setDebug(true);
    ctl.TryOpen();
    Bytes bytes = boardFrame(PROTO_MODE_DIGITAL, [](s_data_cmd& r) {
        r.msgID = DLI_RAD_BSS_QUAL;
        r.payload.rd_bss = {1, 12.5f};
    });
    // A P1 server packet that is no acknowledgement maps to no packet.
    const Bytes refused = boardFrame(PROTO_MODE_DIGITAL, [](s_data_cmd& r) {
        r.msgID = DLI_SERVER_P1;
        const unsigned char b[] = {0x07, 0x20, 9, 0, 0, 0, 0, 0};
        std::memcpy(r.payload.p1.payload, b, sizeof b);
        r.payload.p1.payload_size = sizeof b;
    });
    bytes.insert(bytes.end(), refused.begin(), refused.end());
    // The other gateway's keep-alive is no business of the controller.
    const Bytes remote = boardFrame(PROTO_MODE_GATEWAY, [](s_data_cmd& r) {
        r.msgID = GW_REMOTE_KEEP_ALIVE;
        r.srcAddr = 1;
    });
    // A gateway-mode channel must encode the keep-alive at all, or the rest would check nothing.
    ASSERT_FALSE(remote.empty());
    toLine(bytes);
    pass();
    // Of the two records in one read, only the BSS quality becomes a packet; the refused P1 record
    // is logged as not for the controller.
    ASSERT_EQ(1u, listener.batches.size());
    ASSERT_EQ(1u, listener.batches[0].size());
    EXPECT_NE(std::string::npos, listener.batches[0][0].find("dli-rad-bss-qual"));
    EXPECT_NE(std::string::npos, log.str().find("not for the controller")) << log.str();
    // The lines of one source are rate-limited: a second later the next passes.
    clock.advance(1000);
    toLine(remote);
    pass();
    // The remote keep-alive makes no new batch, only a log line.
    EXPECT_EQ(1u, listener.batches.size());
    EXPECT_NE(std::string::npos, log.str().find("zurkgw: remote keep-alive skipped\n")) << log.str();
}

TEST_F(UartCtl, WritesTheFramesOfAListInOneWrite)
{
    ctl.TryOpen();
    ZURKGW::ProtoZurkPackets list;
    list.set_packets().push_back(packet(GW_GET_ID, 3, "gw-get-id : NULL"));
    list.set_packets().push_back(packet(GW_RAD_SELECT_CHANNEL, 2,
                                        "gw-rad-select-channel : { channel 0, select-interface 2, select-channel 3 }"));
    list.set_packets().push_back(rs485(3));
    ctl.Write(list);
    // Nothing is left buffered: the list's frames went out in one write.
    EXPECT_EQ(0, ctl.bytesUsed());
    const Bytes line = fromLine();
    // The first frame of the channel: sequence 0, checksum 0x65FB.
    ASSERT_GE(line.size(), 18u);
    EXPECT_EQ("2DABE5E40000000000000110000000" "08FB65",
              lineif_test::to_hex(Bytes(line.begin(), line.begin() + 18)));
    // The expected order follows idsOnLine, with analog records before digital ones.
    EXPECT_EQ((std::vector<int>{GW_GET_ID, GW_RAD_RS485_CMD, GW_RAD_SELECT_CHANNEL}), idsOnLine(line));
}

// What is read and what waits to be written have buffers of their own, and
// a list goes out behind the packets written before it.
TEST_F(UartCtl, OctetsWaitingToBeWrittenSurviveAReadAndAList)
{
    // The first frame of the channel, GW_GET_ID to both boards.
    const std::string getId = "2DABE5E40000000000000110000000" "08FB65";
    ctl.TryOpen();
    ctl.Write(packet(GW_GET_ID, 3, "gw-get-id : NULL"));
    // A single packet stays buffered, 18 octets for this frame, until WriteBuff.
    ASSERT_EQ(18, ctl.bytesUsed());
    toLine(boardFrame(PROTO_MODE_DIGITAL, [](s_data_cmd& r) {
        r.msgID = DLI_SET_ID;
        r.payload.id.id = 4;
    }));
    pass();
    ASSERT_EQ(1u, listener.batches.size());
    EXPECT_NE(std::string::npos, listener.batches[0].at(0).find("dli-set-id")) << listener.batches[0].at(0);
    // The read in between did not touch the buffered frame: only the get-id frame comes out.
    ctl.WriteBuff();
    EXPECT_EQ(getId, lineif_test::to_hex(fromLine()));

    ctl.Write(packet(GW_GET_ID, 3, "gw-get-id : NULL"));
    ZURKGW::ProtoZurkPackets list;
    list.set_packets().push_back(packet(GW_RAD_SELECT_CHANNEL, 2,
                                        "gw-rad-select-channel : { channel 0, select-interface 2, select-channel 3 }"));
    ctl.Write(list);
    // The list writes out the get-id that was still buffered together with its own frame, leaving
    // nothing behind.
    EXPECT_EQ(0, ctl.bytesUsed());
    EXPECT_EQ((std::vector<int>{GW_GET_ID, GW_RAD_SELECT_CHANNEL}), idsOnLine(fromLine()));
}

// Far more frames than the channel's queue holds arrive with every read:
// none of them is lost.
TEST_F(UartCtl, ABurstOfFramesReachesTheListenerWholeAndInOrder)
{
    ctl.TryOpen();
    // 3800 frames of 20 octets are 76000 octets, and their ids run 0 to 255 and then over again.
    const int frames = 3800;
    const std::vector<int> ids = setIdsThroughLine(setIdFrames(frames, {}), frames);
    ASSERT_EQ(size_t(frames), ids.size());
    for (int i = 0; i < frames; ++i)
        ASSERT_EQ(i % 256, ids[size_t(i)]) << "record " << i;
}

// Noise between the frames makes failure records, or none while hunting;
// however many records a read makes, every frame reaches the listener.
TEST_F(UartCtl, NoiseBetweenFramesCostsNoFrame)
{
    // A sync word and a length of two words whose checksum then fails.
    const Bytes falseStart = {0x2D, 0xAB, 0xE5, 0xE4, 0x02, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
    Bytes noise;
    // A linear congruential generator seeded with 7 gives the same 12 octets every run. Bits 16 to
    // 23 are kept, and any octet equal to the first sync octet is dropped, so no sync word can
    // start in the noise.
    for (unsigned x = 7; noise.size() < 12;) {
        x = x * 1103515245u + 12345u;
        const auto octet = static_cast<unsigned char>(x >> 16);
        if (octet != msgStart[0])
            noise.push_back(octet);
    }
    struct Case {
        const char* name;
        Bytes beforeEach;
    };
    const Case cases[] = {
        {"one false start", falseStart},
        {"two false starts", falseStart + falseStart},
        {"four false starts", falseStart + falseStart + falseStart + falseStart},
        {"octets without a sync word", noise},
    };
    ctl.TryOpen();
    const int frames = 1000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The controller stays open across cases, so each case starts from whatever the previous
        // one left in its decoder; only the recorded batches are cleared.
        listener.batches.clear();
        const std::vector<int> ids = setIdsThroughLine(setIdFrames(frames, c.beforeEach), frames);
        EXPECT_EQ(size_t(frames), ids.size());
        size_t inOrder = 0;
        // Counts the leading ids that match their position modulo 256.
        while (inOrder < ids.size() && ids[inOrder] == int(inOrder % 256))
            ++inOrder;
        EXPECT_EQ(ids.size(), inOrder) << "packets in order before the first that is not";
    }
}

TEST_F(UartCtl, AHangUpClosesTheLineAndArmsTheReopenTimer)
{
    ctl.setDebug(true);
    ctl.TryOpen();
    ASSERT_TRUE(ctl.isOpen());
    ::close(master);
    master = -1;
    pass();
    EXPECT_FALSE(ctl.isOpen());
    EXPECT_TRUE(ctl.reopenPending());
    EXPECT_NE(std::string::npos, log.str().find("zurkgw: TTY ")) << log.str();
    // No descriptor left that is ready for ever.
    const unsigned before = multiplexer.handler_count();
    pass();
    EXPECT_EQ(before, multiplexer.handler_count());
    clock.advance(20000);
    pass();
    // After the 20 s retry, either outcome is accepted: the open is pending again or it succeeded.
    EXPECT_TRUE(ctl.reopenPending() || ctl.isOpen());
}

TEST_F(UartCtl, AFullLineKeepsTheUnsentFramesAndFinishesOnPollout)
{
    ctl.TryOpen();
    int sent = 0;
    // Lists of three long packets go out until the pseudo-terminal stops taking octets and some
    // stay unsent, for at most 400 rounds.
    for (int round = 0; round < 400 && ctl.unsentBytes() == 0; ++round) {
        ZURKGW::ProtoZurkPackets list;
        for (int i = 0; i < 3; ++i)
            list.set_packets().push_back(rs485(200));
        ctl.Write(list);
        sent += 3;
    }
    ASSERT_GT(ctl.unsentBytes(), 0u) << "the pseudo-terminal never filled";
    // More packets while the line is full queue behind the unsent octets.
    for (int i = 0; i < 10; ++i, ++sent)
        ctl.Write(rs485(200)), ctl.WriteBuff();

    Bytes line;
    // Reading the master makes room, and each pass lets the controller write more once the line
    // takes octets again. The loop ends when nothing is unsent and something was read, or after
    // 200 rounds.
    for (int i = 0; i < 200 && (ctl.unsentBytes() > 0 || line.empty()); ++i) {
        const Bytes more = fromLine();
        line.insert(line.end(), more.begin(), more.end());
        pass();
    }
    const Bytes rest = fromLine();
    line.insert(line.end(), rest.begin(), rest.end());
    EXPECT_EQ(0u, ctl.unsentBytes());
    Channel board(PROTO_MODE_ANALOG);
    int good = 0;
    // The octets go to the board in pieces of at most 4096, with the records taken after each
    // piece. Every packet written must decode exactly once.
    for (size_t at = 0; at < line.size(); at += 4096) {
        const size_t n = std::min<size_t>(4096, line.size() - at);
        board.feed(line.data() + at, n);
        for (const auto& r : board.records())
            good += r.cmdStatus == CONVERT_OK && r.msgID == GW_RAD_RS485_CMD;
    }
    EXPECT_EQ(sent, good);
}

TEST_F(UartCtl, SinglePacketsBeyondTheWriteLimitAreFlushedNotLost)
{
    ctl.TryOpen();
    const int sent = 40;
    for (int i = 0; i < sent; ++i)
        ctl.Write(rs485(150));
    // Single packets do not pile up: the buffer is written out before it grows more than a margin
    // beyond bufferWriteLimit.
    EXPECT_LT(ctl.bytesUsed(), ProtoZurkUartCtl::bufferWriteLimit + 400);
    ctl.WriteBuff();
    const Bytes line = fromLine();
    Channel board(PROTO_MODE_ANALOG);
    board.feed(line);
    int good = 0;
    // All 40 must decode after the final WriteBuff, so the flushes dropped none.
    for (const auto& r : board.records())
        good += r.cmdStatus == CONVERT_OK;
    EXPECT_EQ(sent, good);
}

} // namespace

namespace {

TEST_F(UartCtl, ABoardThatStopsReadingGetsWholePacketsRefusedBeyondTheBacklog)
{
    ctl.setDebug(true);
    ctl.TryOpen();
    int accepted = 0;
    // Nobody reads the master, so unsent octets grow. Writing stops as soon as they reach
    // backlogLimit, counting each packet the controller took.
    for (int i = 0; i < 2000 && ctl.unsentBytes() < ProtoZurkUartCtl::backlogLimit; ++i, ++accepted)
        ctl.Write(rs485(200)), ctl.WriteBuff();
    ASSERT_GE(ctl.unsentBytes(), ProtoZurkUartCtl::backlogLimit);
    const size_t unsent = ctl.unsentBytes();
    // One more packet at the backlog is refused whole: the unsent count does not move, and a TTY
    // full line is logged.
    ctl.Write(rs485(200)), ctl.WriteBuff();
    EXPECT_EQ(unsent, ctl.unsentBytes());
    EXPECT_NE(std::string::npos, log.str().find("zurkgw: TTY full, ")) << log.str();

    Channel board(PROTO_MODE_ANALOG);
    int good = 0;
    // Reading the line again drains the backlog. Exactly the accepted packets must decode, so none
    // of them was cut or dropped.
    for (int i = 0; i < 2000 && good < accepted; ++i) {
        const Bytes more = fromLine();
        for (size_t at = 0; at < more.size(); at += 4096) {
            board.feed(more.data() + at, std::min<size_t>(4096, more.size() - at));
            for (const auto& r : board.records())
                good += r.cmdStatus == CONVERT_OK;
        }
        pass(1);
    }
    EXPECT_EQ(0u, ctl.unsentBytes());
    EXPECT_EQ(accepted, good);
}

} // namespace
