#include "mediaslots/voice_factory.h"
#include "mediaslots/voice_player.h"
#include "mediaslots/voice_recorder.h"

#include "board/sim/control.h"
#include "framework/manual_clock.h"
#include "framework/inet4.h"
#include "tests/framework/loop_support.h"
#include "tests/mediaslots/media_support.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <algorithm>
#include <filesystem>

namespace {

using namespace mediatest;
using testsupport::runUntil;
using Octets = std::vector<uint8_t>;

// How long a step over loopback TCP may take, in real milliseconds: generous
// for a loaded machine, and spent only by a test that fails.
const int patience = 10000;

// A TCP peer on a free loopback port: it listens, accepts the gateway's
// connection, reads what comes and sends what it is told.
struct Peer {
    explicit Peer(int backlog = 8) : listener(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0))
    {
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener.lowlevel_fd(), reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener.lowlevel_fd(), backlog);
        socklen_t length = sizeof address;
        ::getsockname(listener.lowlevel_fd(), reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
    }
    std::string address() const { return "127.0.0.1:" + std::to_string(port); }

    // Runs the loop until the gateway has connected.
    bool accept()
    {
        return runUntil([&] {
            connection = Fd(::accept4(listener.lowlevel_fd(), nullptr, nullptr, SOCK_NONBLOCK));
            return connection.is_valid();
        }, patience);
    }
    bool pending() const
    {
        pollfd entry = {listener.lowlevel_fd(), POLLIN, 0};
        return ::poll(&entry, 1, 0) == 1;
    }
    // Runs the loop until `count` octets have come, or the end of the stream
    // with `count` 0.
    Octets read(size_t count)
    {
        Octets got;
        bool ended = false;
        runUntil([&] {
            uint8_t buffer[4096];
            ssize_t n;
            while ((n = ::read(connection.lowlevel_fd(), buffer, sizeof buffer)) > 0)
                got.insert(got.end(), buffer, buffer + n);
            ended = n == 0;
            return count ? got.size() >= count : ended;
        }, patience);
        return got;
    }
    void send(const Octets& octets)
    {
        ASSERT_EQ(::write(connection.lowlevel_fd(), octets.data(), octets.size()), ssize_t(octets.size()));
    }
    // Goes with a reset, as a peer that breaks off.
    void reset()
    {
        linger hard{1, 0};
        ::setsockopt(connection.lowlevel_fd(), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        connection.close();
    }

    Fd listener;
    Fd connection;
    unsigned short port = 0;
};

Octets pattern(size_t length, unsigned seed = 0)
{
    Octets octets(length);
    for (size_t i = 0; i < length; ++i)
        octets[i] = uint8_t((i * 7 + seed) % 251);
    return octets;
}

std::string text(const Octets& octets)
{
    return std::string(octets.begin(), octets.end());
}

std::string hex(const Octets& octets)
{
    std::string out;
    char pair[3];
    for (uint8_t octet : octets) {
        std::snprintf(pair, sizeof pair, "%02X", octet);
        out += pair;
    }
    return out;
}

TERM::HostAddress host(const std::string& iaddr, unsigned port)
{
    TERM::HostAddress address;
    address.set_iaddr(iaddr);
    address.set_port(port);
    return address;
}

LGCP::Command createRecorder(const TERM::HostAddress& peer)
{
    LGCP::Command command;
    command.select_create().select_voice().select_record(peer);
    return command;
}

LGCP::Command createNetworkPlayer(const TERM::HostAddress& peer, int id)
{
    LGCP::Command command;
    LGCP::PlayerParams_network& network = command.select_create().select_voice().select_player().select_network();
    network.set_host(peer);
    network.set_id(id);
    return command;
}

LGCP::Command createFilePlayer(const std::vector<std::string>& names, int repeat)
{
    LGCP::Command command;
    LGCP::PlayerParams_file& file = command.select_create().select_voice().select_player().select_file();
    for (const std::string& name : names)
        file.set_name().push_back(ASN1::IA5String(name));
    file.set_repeat(repeat);
    return command;
}

class VoiceSlotTest : public MediaSlotsTest {
protected:
    VoiceSlotTest() { std::signal(SIGPIPE, SIG_IGN); }
    // The slots go before the factory that made them.
    ~VoiceSlotTest() override
    {
        server.Deactivate();
        std::signal(SIGPIPE, SIG_DFL);
    }

    // The texts, with what an ioctl signal carries ("slot 1 signal ioctl
    // startPlaying", "slot 1 signal ioctl stopRecording connectionFail"),
    // without the test slot's own announcements (slot 2); each is noted in
    // `heard` too.
    Strings voice(const Strings& plain)
    {
        Strings out;
        size_t first = messages.size() - plain.size();
        for (size_t i = 0; i < plain.size(); ++i) {
            std::string line = plain[i];
            const LGCP::PDU& pdu = messages[first + i].get_pdu();
            if (pdu.signal_isSelected()) {
                if (line.rfind("slot 2 signal", 0) == 0)
                    continue;
                if (const LGCP::IoctlResponse* ioctl = pdu.get_signal().find_ioctl()) {
                    line += std::string(" ") + ioctl->getSelectionName();
                    if (const auto* cause = ioctl->find_stopRecording())
                        line += std::string(" ") + cause->getName();
                }
            }
            out.push_back(line);
            heard.push_back(line);
        }
        return out;
    }
    Strings command(unsigned slot, int seq, const LGCP::Command& command) { return voice(send(slot, seq, command)); }
    Strings command(const std::string& text) { return voice(texts(exchange({text}))); }
    // Runs the loop until the line has been heard.
    bool waitFor(const std::string& line)
    {
        return runUntil([&] {
            voice(poll());
            return std::find(heard.begin(), heard.end(), line) != heard.end();
        }, patience);
    }
    Strings takeHeard() { return std::exchange(heard, {}); }
    std::string board(const std::string& line) { return Board::Sim::command(Board::Sim::board(), line); }

    Strings heard;
    Mux::ManualClock clock;
    testsupport::TempDir root;
    testsupport::ScopedRoot scoped{root.path()};
    VoiceFactory factory;
};

// ---- Factory

// Players write and recorders read a transparent channel of 1024-octet
// blocks; the thresholds differ by direction. A recorder announces its
// receiver at once; nothing is reported as a resource; destroyed slots leave
// the factory's lists and free their channels.
TEST_F(VoiceSlotTest, SetsUpAChannelPerSlotAndForgetsDestroyedSlots)
{
    Peer peer;
    EXPECT_EQ(command(1, 1, createFilePlayer({"hello"}, 1)), Strings{"seq 1 slot 1 success"});
    EXPECT_EQ(takeMccRequests(), (Strings{"MCC_ALLOCATE type=2 packet_size=1024 reserved=0 rx_threshold=0 tx_threshold=5 -> 0",
                                          "MCC_TIMESLOT -> 12288", "MCC_TIMESLOT -> 12288"}));
    EXPECT_EQ(command(2, 2, createNetworkPlayer(host("127.0.0.1", peer.port), 1)), Strings{"seq 2 slot 2 success"});
    takeMccRequests();
    EXPECT_EQ(command(3, 3, createRecorder(host("192.168.1.20", 7000))),
              (Strings{"seq 3 slot 3 success", "slot 3 signal receiver active 12290"}));
    EXPECT_EQ(takeMccRequests(), (Strings{"MCC_ALLOCATE type=2 packet_size=1024 reserved=0 rx_threshold=5 tx_threshold=0 -> 0",
                                          "MCC_TIMESLOT -> 12290"}));

    ASSERT_EQ(factory.players().size(), 2u);
    ASSERT_EQ(factory.recorders().size(), 1u);
    EXPECT_EQ(static_cast<PlaySlotNetwork*>(factory.players()[1])->address(), peer.address());
    EXPECT_EQ(factory.recorders()[0]->address(), "192.168.1.20:7000");
    EXPECT_EQ(Slots::instance().Find(1)->GetTransmitChannel(), 12288);
    EXPECT_EQ(Slots::instance().Find(1)->GetReceiveChannel(), -1);
    EXPECT_EQ(Slots::instance().Find(3)->GetReceiveChannel(), 12290);
    EXPECT_EQ(Slots::instance().Find(3)->GetTransmitChannel(), -1);
    // Only the recorder's channel is read.
    EXPECT_FALSE(mcc.endData(12288));
    EXPECT_TRUE(mcc.endData(12290));

    LGCP::Resources resources, untouched;
    factory.Query(resources);
    EXPECT_EQ(resources, untouched);

    // A player or recorder has no command of its own.
    EXPECT_EQ(command("seq 4 slot 3 ioctl"), Strings{"seq 4 slot 3 error unsupported"});
    EXPECT_EQ(command("seq 5 slot 1 ioctl"), Strings{"seq 5 slot 1 error unsupported"});

    EXPECT_EQ(command("seq 6 slot 1 destroy"), Strings{"seq 6 slot 1 success"});
    EXPECT_EQ(command("seq 7 slot 3 destroy"), Strings{"seq 7 slot 3 success"});
    EXPECT_EQ(factory.players(), std::vector<PlaySlotGeneric*>{static_cast<PlaySlotGeneric*>(Slots::instance().Find(2))});
    EXPECT_TRUE(factory.recorders().empty());
    EXPECT_EQ(mcc.channels(), std::vector<uint32_t>{12289});
    EXPECT_EQ(command("seq 8 slot 2 destroy"), Strings{"seq 8 slot 2 success"});
    EXPECT_TRUE(factory.players().empty());
    EXPECT_FALSE(peer.pending()) << "a player connects only when it gets a receiver";
}

// Each failure of the set-up declines the create with its line and leaves no
// descriptor open; an address that is not a dotted quad is declined before
// the device is touched.
TEST_F(VoiceSlotTest, DeclinesWhatItCannotSetUp)
{
    struct Row {
        const char* fault;
        bool player;
        const char* line;
    } rows[] = {
        {"open", true, "voice/mcc[0]: fail to open /dev/mcc/ctl device for writing: "},
        {"open", false, "voice/mcc[0]: fail to open /dev/mcc/ctl device for reading: "},
        {"allocate", true, "voice/mcc[0]: MCC_ALLOCATE fail: "},
        {"timeslot", false, "voice/mcc[0]: MCC_TIMESLOT request failed.\n"},
    };
    int seq = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.fault) + (row.player ? " player" : " recorder"));
        if (row.fault == std::string("open"))
            mcc.failOpen(EACCES);
        else
            mcc.failRequest(row.fault == std::string("allocate") ? MCC_ALLOCATE : MCC_TIMESLOT, EIO);
        ++seq;
        EXPECT_EQ(command(1, seq, row.player ? createFilePlayer({"a"}, 1) : createRecorder(host("127.0.0.1", 9))),
                  Strings{"seq " + std::to_string(seq) + " slot 1 error insufficientResources"});
        EXPECT_NE(errors.text().find(row.line), std::string::npos) << errors.text();
        EXPECT_EQ(mcc.openFiles(), 0u);
        mcc.clearFaults();
    }

    for (const std::string iaddr : {"localhost", "10.0.0", "1.2.3.4 "}) {
        SCOPED_TRACE(iaddr);
        size_t before = log.text().size();
        unsigned long opens = mcc.opens();
        EXPECT_EQ(command(1, 10, createRecorder(host(iaddr, 7000))), Strings{"seq 10 slot 1 error insufficientResources"});
        EXPECT_EQ(command(1, 11, createNetworkPlayer(host(iaddr, 7000), 1)),
                  Strings{"seq 11 slot 1 error insufficientResources"});
        EXPECT_EQ(mcc.opens(), opens);
        const std::string line =
            "voice/mcc[0]: voice slot do not created: address \"" + iaddr + "\" is not a dotted quad\n";
        EXPECT_EQ(log.text().substr(before), line + line);
    }
    EXPECT_TRUE(factory.players().empty());
    EXPECT_TRUE(factory.recorders().empty());
}

// ---- Network player

// The first receiver opens the connection; once up, the controller hears
// startPlaying, the peer the stream id, and what the peer sends reaches the
// channel unchanged until it closes. A finished player connected again
// announces its transmitter but opens nothing new.
TEST_F(VoiceSlotTest, NetworkPlayerPlaysThePeersStream)
{
    Peer peer;
    command(1, 1, createNetworkPlayer(host("127.0.0.1", peer.port), 258));
    command("seq 2 slot 2 create test 80 81");
    takeHeard();
    command("seq 3 slot 1 connect 2");
    ASSERT_TRUE(peer.accept());
    ASSERT_TRUE(waitFor("slot 1 signal ioctl startPlaying"));
    EXPECT_EQ(mcc.takeOctets(12288), Octets{}) << "startPlaying comes before any audio";
    EXPECT_EQ(peer.read(4), (Octets{0x00, 0x00, 0x01, 0x02}));

    const Octets audio = pattern(50000);
    peer.send(audio);
    peer.connection.close();
    ASSERT_TRUE(waitFor("slot 1 signal abort 0"));
    EXPECT_EQ(takeHeard(), (Strings{"slot 1 signal transmitter active 12288", "seq 3 slot 1 success",
                                    "slot 1 signal ioctl startPlaying", "slot 1 signal transmitter inactive",
                                    "slot 1 signal abort 0"}));
    EXPECT_EQ(text(mcc.takeOctets(12288)), text(audio));
    const std::string prefix = "player[12288]: ";
    EXPECT_NE(log.text().find(prefix + "connected to " + peer.address() + ".\n"), std::string::npos) << log.text();
    EXPECT_NE(log.text().find(prefix + "connection to " + peer.address() + " closed.\n"), std::string::npos);
    EXPECT_TRUE(Slots::instance().Find(2)->GetSource() == nullptr) << "the end cuts the receivers";

    EXPECT_EQ(command("seq 4 slot 1 connect 2"), (Strings{"slot 1 signal transmitter active 12288", "seq 4 slot 1 success"}));
    for (int i = 0; i < 5; ++i)
        multiplexer.pass(1);
    EXPECT_FALSE(peer.pending());
    EXPECT_EQ(command("seq 5 slot 1 destroy"), Strings{"seq 5 slot 1 success"});
}

// A peer that takes no connection: after 5000 ms of the loop's clock the
// player gives up, withdraws its transmitter and asks to be destroyed.
TEST_F(VoiceSlotTest, NetworkPlayerGivesUpAfterTheConnectTimeOut)
{
    Peer full(0);
    Fd first(::socket(AF_INET, SOCK_STREAM, 0));
    INet4::Addr address(full.address());
    ASSERT_EQ(::connect(first.lowlevel_fd(), address, address.size()), 0);

    command(1, 1, createNetworkPlayer(host("127.0.0.1", full.port), 1));
    command("seq 2 slot 2 create test 80 81");
    EXPECT_EQ(command("seq 3 slot 1 connect 2"), (Strings{"slot 1 signal transmitter active 12288", "seq 3 slot 1 success"}));
    for (int i = 0; i < 3; ++i)
        multiplexer.pass(1);
    clock.advance(4999);
    EXPECT_EQ(poll(), Strings{});
    clock.advance(1);
    EXPECT_EQ(voice(poll()), (Strings{"slot 1 signal transmitter inactive", "slot 1 signal abort 0"}));
    EXPECT_NE(log.text().find("player[12288]: connection to " + full.address() + " fail.\n"), std::string::npos)
        << log.text();
}

// ---- File player

class FilePlayerTest : public VoiceSlotTest {
protected:
    void write(const std::string& path, const Octets& octets) { root.write(path, text(octets)); }
    // Plays the list to its end: the writes the channel got, and the
    // signals after the connection's answer.
    std::pair<std::vector<Board::Sim::Mcc::Frame>, Strings> play(const std::vector<std::string>& names, int repeat)
    {
        command(1, 1, createFilePlayer(names, repeat));
        command("seq 2 slot 2 create test 80 81");
        takeHeard();
        command("seq 3 slot 1 connect 2");
        EXPECT_TRUE(waitFor("slot 1 signal abort 0"));
        return {mcc.takeSent(12288), takeHeard()};
    }
};

// The names in list order, each that opens as a regular file of the phrase
// folder played once per playing, `repeat` playings, in chunks of 8192
// octets; then transmitter inactive and abort 0.
TEST_F(FilePlayerTest, PlaysTheListAsCounted)
{
    const Octets a = pattern(20000, 1), b = pattern(300, 2);
    write("usr/local/voice/a", a);
    write("usr/local/voice/b", b);
    write("usr/local/secret", pattern(10, 3));
    write("usr/local/voice/sub/x", pattern(10, 4));
    std::filesystem::create_directories(root.path() + "/usr/local/voice/folder");

    struct Row {
        std::vector<std::string> names;
        int repeat;
        Octets expected;
    } rows[] = {
        {{"missing", "b", "other"}, 1, b},
        {{"a", "b"}, 2, [&] {
             Octets all;
             for (int i = 0; i < 2; ++i) {
                 all.insert(all.end(), a.begin(), a.end());
                 all.insert(all.end(), b.begin(), b.end());
             }
             return all;
         }()},
        // Nothing outside the folder, and no folder, is played.
        {{"../secret", ".", "..", "sub/x", "folder", "", "b"}, 1, b},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.names.front());
        auto [frames, signals] = play(row.names, row.repeat);
        Octets octets;
        std::vector<size_t> sizes;
        for (const auto& frame : frames) {
            octets.insert(octets.end(), frame.begin(), frame.end());
            sizes.push_back(frame.size());
        }
        EXPECT_EQ(text(octets), text(row.expected));
        // One chunk of a phrase is one write to the channel.
        if (row.repeat == 2) {
            EXPECT_EQ(sizes, (std::vector<size_t>{8192, 8192, 3616, 300, 8192, 8192, 3616, 300}));
        }
        EXPECT_EQ(signals, (Strings{"slot 1 signal transmitter active 12288", "seq 3 slot 1 success",
                                    "slot 1 signal transmitter inactive", "slot 1 signal abort 0"}));
        EXPECT_EQ(command("seq 4 slot 1 destroy"), Strings{"seq 4 slot 1 success"});
        command("seq 5 slot 2 destroy");
    }
    EXPECT_NE(log.text().find("player[12288]: phrase name \"../secret\" refused\n"), std::string::npos) << log.text();
}

// Repeat 0 plays until the controller destroys the player; so does a
// negative count. The destroy stops it without an abort.
TEST_F(FilePlayerTest, PlaysEndlesslyWithoutACount)
{
    const Octets a = pattern(1000, 5);
    write("usr/local/voice/a", a);
    for (int repeat : {0, -1}) {
        SCOPED_TRACE(repeat);
        command(1, 1, createFilePlayer({"a"}, repeat));
        command("seq 2 slot 2 create test 80 81");
        command("seq 3 slot 1 connect 2");
        Octets played;
        EXPECT_TRUE(runUntil([&] {
            poll();
            Octets more = mcc.takeOctets(12288);
            played.insert(played.end(), more.begin(), more.end());
            return played.size() >= 5 * a.size();
        }, patience));
        EXPECT_EQ(command("seq 4 slot 1 destroy"), Strings{"seq 4 slot 1 success"});
        command("seq 5 slot 2 destroy");
        EXPECT_EQ(takeHeard(), (Strings{"seq 1 slot 1 success", "seq 2 slot 2 success",
                                        "slot 1 signal transmitter active 12288", "seq 3 slot 1 success",
                                        "seq 4 slot 1 success", "seq 5 slot 2 success"}));
        played.resize(5 * a.size());
        for (size_t i = 0; i < played.size(); i += a.size())
            EXPECT_EQ(text(Octets(played.begin() + long(i), played.begin() + long(i + a.size()))), text(a));
    }
}

// With nothing playable, the first connection is refused and one abort
// follows on the next loop pass, after the answer. A list that can no longer
// be played when it starts again ends with abort alone.
TEST_F(FilePlayerTest, EndsWhenNothingCanBePlayed)
{
    for (const std::vector<std::string>& names : {std::vector<std::string>{}, std::vector<std::string>{"missing"}}) {
        SCOPED_TRACE(names.size());
        command(1, 1, createFilePlayer(names, 1));
        command("seq 2 slot 2 create test 80 81");
        EXPECT_EQ(command("seq 3 slot 1 connect 2"), (Strings{"seq 3 slot 1 error connectFail", "slot 1 signal abort 0"}));
        EXPECT_EQ(poll(), Strings{});
        EXPECT_EQ(command("seq 4 slot 1 destroy"), Strings{"seq 4 slot 1 success"});
        command("seq 5 slot 2 destroy");
    }

    // Gone before its first playing ends, which a held channel delays; the
    // copy keeps it open meanwhile.
    const Octets phrase = pattern(1 << 20);
    write("usr/local/voice/gone", phrase);
    command(1, 1, createFilePlayer({"gone"}, 0));
    command("seq 2 slot 2 create test 80 81");
    takeHeard();
    mcc.hold(12288, true);
    command("seq 3 slot 1 connect 2");
    std::filesystem::remove(root.path() + "/usr/local/voice/gone");
    mcc.hold(12288, false);
    ASSERT_TRUE(waitFor("slot 1 signal abort 0"));
    EXPECT_EQ(takeHeard(), (Strings{"slot 1 signal transmitter active 12288", "seq 3 slot 1 success",
                                    "slot 1 signal abort 0"}));
    EXPECT_EQ(text(mcc.takeOctets(12288)), text(phrase));
}

// A player linked to a recorder: the phrase goes through the switch into the
// recorder's channel and on to its peer.
TEST_F(FilePlayerTest, APlayerHeardByARecorderReachesItsPeer)
{
    const Octets phrase = pattern(3000, 9);
    write("usr/local/voice/p", phrase);
    Peer peer;
    command(1, 1, createFilePlayer({"p"}, 1));
    command(3, 2, createRecorder(host("127.0.0.1", peer.port)));
    command("seq 3 slot 1 connect 3");
    ASSERT_TRUE(peer.accept());
    EXPECT_EQ(text(peer.read(phrase.size())), text(phrase));
    EXPECT_TRUE(waitFor("slot 1 signal abort 0"));
}

// ---- Recorder

// Each source connection opens a connection to the peer; what reaches the
// timeslot goes to it unchanged, also after the source is disconnected,
// until the channel's data ends.
TEST_F(VoiceSlotTest, RecorderStreamsItsTimeslotToThePeer)
{
    Peer peer;
    EXPECT_EQ(command(1, 1, createRecorder(host("127.0.0.1", peer.port))),
              (Strings{"seq 1 slot 1 success", "slot 1 signal receiver active 12288"}));
    command("seq 2 slot 2 create test 80 81");
    EXPECT_EQ(command("seq 3 slot 2 connect 1"), Strings{"seq 3 slot 2 success"});
    ASSERT_TRUE(peer.accept());
    takeHeard();
    EXPECT_NE(log.text().find("recorder[12288]: connected to " + peer.address() + ".\n"), std::string::npos);

    const Octets first = pattern(1500, 1), second = pattern(700, 2);
    EXPECT_EQ(board("audio 12288 " + hex(first)), "ok\n");
    EXPECT_EQ(text(peer.read(first.size())), text(first));
    EXPECT_EQ(command("seq 4 slot 1 disconnect"), Strings{"seq 4 slot 1 success"});
    EXPECT_EQ(board("audio 12288 " + hex(second)), "ok\n");
    EXPECT_EQ(text(peer.read(second.size())), text(second));

    EXPECT_EQ(board("audio 12288 end"), "ok\n");
    ASSERT_TRUE(waitFor("slot 1 signal ioctl stopRecording userRequest"));
    EXPECT_EQ(takeHeard(), (Strings{"seq 4 slot 1 success", "slot 1 signal ioctl stopRecording userRequest"}));
    EXPECT_EQ(peer.read(0), Octets{}) << "the connection ends with the recording";
    EXPECT_NE(log.text().find("recorder[12288]: connection to " + peer.address() + " closed.\n"), std::string::npos);
    EXPECT_EQ(board("audio 12289 00"), "error: no transparent channel on switch channel 12289\n");
}

// A refused or timed-out connect and a peer that breaks off each stop the
// recording with their cause; the recorder stays, and a new source
// connection tries again. Destroying it while recording ends the connection
// without a stopRecording; a recorder never aborts.
TEST_F(VoiceSlotTest, RecorderStopsWithTheCauseAndTriesAgain)
{
    unsigned short port;
    {
        Peer closed;
        port = closed.port;
    }
    const std::string address = "127.0.0.1:" + std::to_string(port);
    command(1, 1, createRecorder(host("127.0.0.1", port)));
    command("seq 2 slot 2 create test 80 81");
    takeHeard();
    command("seq 3 slot 2 connect 1");
    ASSERT_TRUE(waitFor("slot 1 signal ioctl stopRecording connectionFail"));
    // Refused at once or a moment later, as the system reports it.
    Strings got = takeHeard();
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (Strings{"seq 3 slot 2 success", "slot 1 signal ioctl stopRecording connectionFail"}));
    EXPECT_NE(log.text().find("recorder[12288]: connection to " + address + " fail.\n"), std::string::npos);

    // Again, to a peer that takes no connection: the time-out.
    command("seq 4 slot 1 disconnect");
    Peer full(0);
    Fd first(::socket(AF_INET, SOCK_STREAM, 0));
    INet4::Addr fullAddress(full.address());
    ASSERT_EQ(::connect(first.lowlevel_fd(), fullAddress, fullAddress.size()), 0);
    command(3, 5, createRecorder(host("127.0.0.1", full.port)));
    EXPECT_EQ(command("seq 6 slot 2 connect 3"), Strings{"seq 6 slot 2 success"});
    for (int i = 0; i < 3; ++i)
        multiplexer.pass(1);
    clock.advance(4999);
    EXPECT_EQ(poll(), Strings{});
    clock.advance(1);
    EXPECT_EQ(voice(poll()), Strings{"slot 3 signal ioctl stopRecording connectionFail"});
    command("seq 7 slot 3 disconnect");

    // A peer that breaks off during the recording.
    Peer peer;
    command(4, 8, createRecorder(host("127.0.0.1", peer.port)));
    command("seq 9 slot 2 connect 4");
    ASSERT_TRUE(peer.accept());
    peer.reset();
    EXPECT_EQ(board("audio 12290 " + hex(pattern(1000))), "ok\n");
    ASSERT_TRUE(waitFor("slot 4 signal ioctl stopRecording connectionAborted"));
    EXPECT_NE(errors.text().find("recorder[12290]: record aborted\n"), std::string::npos) << errors.text();

    // The same recorder records again on its next source; its destroy ends it.
    command("seq 10 slot 4 disconnect");
    EXPECT_EQ(command("seq 11 slot 2 connect 4"), Strings{"seq 11 slot 2 success"});
    ASSERT_TRUE(peer.accept());
    EXPECT_EQ(board("audio 12290 0102"), "ok\n");
    EXPECT_EQ(peer.read(2), (Octets{1, 2}));
    EXPECT_EQ(command("seq 12 slot 4 destroy"), Strings{"seq 12 slot 4 success"});
    EXPECT_EQ(peer.read(0), Octets{});
    EXPECT_EQ(poll(), Strings{});
    for (const LGCP::Message& message : messages)
        EXPECT_FALSE(message.get_pdu().signal_isSelected() && message.get_pdu().get_signal().abort_isSelected());
}

// The controller's address and phrase names reach the log escaped, each on
// its one line: a NUL ends the address for its check, not for the line, and
// a newline starts no line of its own.
TEST_F(VoiceSlotTest, AddressesAndPhraseNamesOfTheControllerStayOnTheirLine)
{
    const std::string forged("127.0.0.1\0\n<3>kvd: forged", 25);
    command(1, 1, createRecorder(host(forged, 9)));
    command("seq 2 slot 2 create test 80 81");
    command("seq 3 slot 2 connect 1");
    ASSERT_TRUE(waitFor("slot 1 signal ioctl stopRecording connectionFail"));
    EXPECT_NE(log.text().find("recorder[12288]: connection to 127.0.0.1\\x00\\x0A<3>kvd: forged:9 fail.\n"),
              std::string::npos)
        << log.text();

    command(3, 4, createFilePlayer({std::string("../\0\n<3>kvd: forged", 19)}, 1));
    EXPECT_NE(log.text().find("phrase name \"../\\x00\\x0A<3>kvd: forged\" refused\n"), std::string::npos)
        << log.text();
    for (const std::string& text : {log.text(), errors.text()})
        EXPECT_EQ(text.find("\n<3>"), std::string::npos) << text;
}

} // namespace
