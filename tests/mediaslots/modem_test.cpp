// The modem factory and the modem slot base through the command server, with
// a test slot kind on the base, the simulated modem engine and interfaces, a
// dial-in server client of the test's own and the PPP daemon stand-in.

#include "asn1/value.h"
#include "board/sim/control.h"
#include "board/sim/modem_engine.h"
#include "board/sim/net_interfaces.h"
#include "control/listen_watch.h"
#include "framework/manual_clock.h"
#include "mediaslots/modem_factory.h"
#include "mediaslots/modem_slot.h"
#include "mediaslots/pppd_options.h"
#include "messages/base.h"
#include "platform/paths.h"
#include "tests/mediaslots/modem_support.h"
#include "tests/slots/slot_support.h"
#include "tests/framework/oracle.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

namespace {

using slottest::Strings;
using ModemAuth::Record;

// The test slot kind: a DSP modem's id is its `cdid` number (-1 when empty);
// a digital modem's id is -1.
class TestModem : public ModemSlot {
public:
    TestModem(const TERM::ModemParams& params, int id) : ModemSlot(params), id_(id) {}
    int modem_id() const override { return id_; }
    void unbind() override { GetSlotFactory().ReleaseModemSlot(this); }

private:
    int id_;
};

ModemSlot* makeDsp(const TERM::ModemParams& params)
{
    return new TestModem(params, params.get_cdid().empty() ? -1 : std::atoi(params.get_cdid().c_str()));
}

ModemSlot* makeDigital(const TERM::ModemParams& params, const std::string&)
{
    return new TestModem(params, -1);
}

// The dial-in server's side of one connection: records packed in host order.
struct DialIn {
    explicit DialIn(unsigned short port)
    {
        fd = Fd(::socket(AF_INET, SOCK_STREAM, 0));
        INet4::Addr address("127.0.0.1");
        address.port(port);
        EXPECT_EQ(0, ::connect(fd.lowlevel_fd(), address, address.size()));
    }
    void send(const Record& record, bool byteByByte = false)
    {
        const auto& octets = record.octets();
        if (!byteByByte) {
            ASSERT_EQ(ssize_t(octets.size()), ::write(fd.lowlevel_fd(), octets.data(), octets.size()));
            return;
        }
        for (unsigned char octet : octets)
            ASSERT_EQ(1, ::write(fd.lowlevel_fd(), &octet, 1));
    }
    // The records received so far (non-blocking).
    std::vector<Record> records()
    {
        unsigned char buffer[4096];
        ssize_t got = ::recv(fd.lowlevel_fd(), buffer, sizeof buffer, MSG_DONTWAIT);
        std::vector<Record> out;
        for (ssize_t at = 0; got > 0 && at + 12 <= got;) {
            uint32_t length;
            std::memcpy(&length, buffer + at, 4);
            out.emplace_back(buffer + at, length);
            at += length;
        }
        return out;
    }
    Fd fd;
};

class ModemTest : public modemtest::ModemFixture {
protected:
    ModemTest() { ModemFactory::setSlotKinds(&makeDsp, &makeDigital); }
    Strings create(unsigned slot, const std::string& cdid, bool ddm = false, int seq = 1,
                   const Strings* execargs = nullptr)
    {
        LGCP::Message message;
        message.set_seq(seq);
        message.set_slot(slot);
        TERM::ModemParams& params = message.set_pdu().select_command().select_create().select_modem();
        params.set_cid("100");
        params.set_cdid(cdid);
        if (ddm)
            params.set_ddm().push_back(TERM::DigitalDataModeEnum(TERM::DigitalDataModeEnum::ddm8BIT));
        if (execargs)
            for (const std::string& word : *execargs)
                params.set_execargs().push_back(ASN1::IA5String(word));
        return send(message);
    }
    Strings activate(unsigned slot, int seq = 2)
    {
        LGCP::Message message;
        message.set_seq(seq);
        message.set_slot(slot);
        TERM::ModemUserParameters& user = message.set_pdu().select_command().select_activate().select_modem();
        user.set_remoteAddr("10.0.0.1");
        user.set_netmask("255.255.255.0");
        user.set_gateway("not an address");
        user.set_dns("10.0.0.53");
        user.set_mtu(1500);
        return send(message);
    }
    TestModem* modem(unsigned number) { return static_cast<TestModem*>(Slots::instance().Find(number)); }
    static LGCP::Message destroyMessage(unsigned slot)
    {
        LGCP::Message message;
        message.set_seq(9);
        message.set_slot(slot);
        message.set_pdu().select_command().select_destroy();
        return message;
    }
};

TEST_F(ModemTest, CountsModemsAndFreePointToPointInterfacesUpToTheFirstGap)
{
    engine.setModems(3);
    interfaces.set("hdlc0", IFF_UP | IFF_POINTOPOINT);
    interfaces.set("hdlc1", IFF_POINTOPOINT | IFF_LOOPBACK);
    interfaces.set("hdlc2", IFF_UP);
    interfaces.set("hdlc3", IFF_POINTOPOINT);
    interfaces.set("hdlc5", IFF_POINTOPOINT);
    makeFactory();
    EXPECT_EQ(3, factory->modemCount());
    EXPECT_EQ(Strings({"hdlc0", "hdlc3"}), factory->freeInterfaces());
    EXPECT_NE(std::string::npos, log.text().find("found point-o-point devices: hdlc0 hdlc3\n"));

    engine.setAbsent(true);
    LGCP::Resources resources;
    factory->Query(resources);
    EXPECT_EQ(0, resources.get_modem().getValue());
    EXPECT_EQ(2, resources.get_digital_modems().getValue());
    EXPECT_NE(std::string::npos, errors.text().find("modem[0,0]: fail to open \"/dev/mctl\" : "));
    engine.setAbsent(false);

    // The control socket sets the interfaces too.
    EXPECT_EQ("ok\n", Board::Sim::command(Board::Sim::board(), "netif hdlc2 0x11"));
    EXPECT_EQ("ok\n", Board::Sim::command(Board::Sim::board(), "netif hdlc3 none"));
    EXPECT_EQ("error: usage: netif [<name> <flags>|none]\n", Board::Sim::command(Board::Sim::board(), "netif hdlc3 x"));
    factory->Query(resources);
    EXPECT_EQ(Strings({"hdlc0", "hdlc2"}), factory->freeInterfaces());

    engine.failRequest(Board::Sim::ModemEngine::MDM_ENUM, EIO);
    factory->Query(resources);
    EXPECT_EQ(0, factory->modemCount());
    EXPECT_NE(std::string::npos, errors.text().find("enum fail: Input/output error"));
}

// The first create with `ddm` takes the one free interface; the second gets a
// DSP modem slot; the interface comes back at the end of the list, and is not
// offered again while its slot lives.
TEST_F(ModemTest, DigitalModemsTakeFreeInterfaces)
{
    interfaces.set("hdlc0", IFF_POINTOPOINT);
    makeFactory();
    EXPECT_EQ(Strings{"seq 1 slot 3 success"}, create(3, "", true));
    EXPECT_EQ(Strings{"seq 1 slot 4 success"}, create(4, "", true));
    EXPECT_EQ(Strings{"seq 1 slot 5 success"}, create(5, "", false));
    EXPECT_EQ("hdlc0", factory->interfaceOf(modem(3)));
    EXPECT_EQ("", factory->interfaceOf(modem(4)));
    EXPECT_EQ(&modem(3)->GetSlotFactory(), factory.get());
    LGCP::Resources resources;
    factory->Query(resources);
    EXPECT_EQ(0, resources.get_digital_modems().getValue()) << "held by a live slot";
    EXPECT_EQ(3u, factory->modemSlots().size());
    EXPECT_EQ(modem(3), factory->FindModemByDsp(-1));

    interfaces.set("hdlc1", IFF_POINTOPOINT);
    factory->Query(resources);
    EXPECT_EQ(Strings{"hdlc1"}, factory->freeInterfaces());
    LGCP::Message destroy;
    destroy.set_seq(9);
    destroy.set_slot(3);
    destroy.set_pdu().select_command().select_destroy();
    EXPECT_EQ(Strings{"seq 9 slot 3 success"}, send(destroy));
    EXPECT_EQ(Strings({"hdlc1", "hdlc0"}), factory->freeInterfaces());
    EXPECT_EQ(2u, factory->modemSlots().size());
}

// Requests reach the slot with the record's session id and go to the
// controller; the answers go only to the connection that asked; the
// password shows in no log.
TEST_F(ModemTest, AuthenticationRoundTrip)
{
    makeFactory();
    ASSERT_TRUE(factory->listening());
    create(3, "7");
    create(4, "");
    DialIn server(factory->listenerPort());
    DialIn other(factory->listenerPort());
    received();
    received();
    ASSERT_EQ(2u, factory->authClients().size());
    EXPECT_NE(std::string::npos, errors.text().find("incoming auth connection from 127.0.0.1:"));

    server.send(ModemAuth::requestRecord(7, std::string(64, 'u'), "hunter2-secret"), true);
    other.send(ModemAuth::makeRecord(ModemAuth::ATTR_ACCOUNTING, 7,
                                     {0, 0, 0, 0x80000000u, 1, 0, 2, 0, 3, 0, 4, 60, 0}));
    other.send(ModemAuth::makeRecord(ModemAuth::ATTR_AUTH_REQUEST, 99, std::vector<uint32_t>(32)));
    Strings signals = received();
    EXPECT_EQ(Strings({"slot 3 signal modemProceeding", "slot 3 signal modemProceeding"}), signals);
    ASSERT_GE(messages.size(), 2u);
    const LGCP::Message authMessage = messages[messages.size() - 2];
    const TERM::ModemProceeding& auth = authMessage.get_pdu().get_signal().get_modemProceeding();
    EXPECT_EQ(std::string(64, 'u'), std::string(auth.get_auth().get_username()));
    EXPECT_EQ("hunter2-secret", std::string(auth.get_auth().get_password()));
    const TERM::MdmAccounting& acct = messages.back().get_pdu().get_signal().get_modemProceeding().get_acct();
    EXPECT_EQ(int32_t(0x80000000u), acct.get_octetsOut().get_high().getValue());
    EXPECT_EQ(1, acct.get_octetsOut().get_low().getValue());
    EXPECT_EQ(2, acct.get_octetsIn().get_low().getValue());
    EXPECT_EQ(4, acct.get_packetsIn().get_low().getValue());
    EXPECT_EQ(60, acct.get_time().get_low().getValue());
    EXPECT_EQ(0, acct.get_time().get_high().getValue());
    EXPECT_NE(std::string::npos, errors.text().find("receive auth request for unknown session 99"));

    EXPECT_EQ(Strings{"seq 2 slot 3 success"}, activate(3));
    std::vector<Record> answers = server.records();
    ASSERT_EQ(2u, answers.size());
    EXPECT_EQ(ModemAuth::acceptRecord(7).octets(), answers[0].octets());
    EXPECT_EQ(ModemAuth::ipRecord(7, {htonl(0x0a000001), htonl(0xffffff00), 0xffffffff, htonl(0x0a000035), 1500})
                  .octets(),
              answers[1].octets());
    EXPECT_TRUE(other.records().empty()) << "the same session id on another connection gets nothing";

    // A slot that no connection asked for: the records are dropped, the
    // command still succeeds.
    EXPECT_EQ(Strings{"seq 2 slot 4 success"}, activate(4));
    EXPECT_NE(std::string::npos, log.text().find("send error: unknown auth 4294967295 session."));

    LGCP::Message empty;
    empty.set_seq(5);
    empty.set_slot(3);
    empty.set_pdu().select_command().select_activate().select_empty();
    EXPECT_EQ(Strings{"seq 5 slot 3 error unsupported"}, send(empty));

    server.fd = Fd();
    received();
    EXPECT_EQ(1u, factory->authClients().size());
    EXPECT_NE(std::string::npos, log.text().find(" disconnected."));
    // Every trace of a controller message goes through the value logger.
    std::string traced = ASN1::logText(authMessage);
    EXPECT_NE(std::string::npos, traced.find("uuuu")) << traced;
    for (const std::string& stream : {errors.text(), log.text(), traced})
        EXPECT_EQ(std::string::npos, stream.find("hunter2")) << stream;
}

TEST_F(ModemTest, RecordsOfTheWrongSizeOrTypeAreLoggedAndTheLinkKept)
{
    makeFactory();
    create(3, "1");
    DialIn server(factory->listenerPort());
    received();
    struct Case {
        uint32_t type;
        unsigned words;
        const char* line;
    } cases[] = {
        {ModemAuth::ATTR_AUTH_REQUEST, 31, "auth request, invalid size: 136"},
        {ModemAuth::ATTR_ACCOUNTING, 125, "auth accounting, invalid size: 512"},
        {ModemAuth::ATTR_AUTH_ACCEPT, 1, "auth accept, ignored."},
        {ModemAuth::ATTR_AUTH_IP, 6, "auth ip, ignored."},
        {7, 0, "unknown request from portslave: 0x7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        clock.advance(1000);
        server.send(ModemAuth::makeRecord(c.type, 1, std::vector<uint32_t>(c.words)));
        EXPECT_EQ(Strings{}, received());
        EXPECT_NE(std::string::npos, errors.text().find(c.line));
    }
    EXPECT_EQ(1u, factory->authClients().size());
}

// ---- The dial-in port under a local flood

size_t count(const std::string& text, const std::string& line)
{
    size_t found = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
        ++found;
    return found;
}

// Enough passes of the loop for every waiting connection to be taken.
void settle()
{
    for (int i = 0; i < 10; ++i)
        multiplexer.pass(0);
}

bool closedByTheGateway(const DialIn& client)
{
    char octet;
    return ::recv(client.fd.lowlevel_fd(), &octet, 1, MSG_DONTWAIT) == 0;
}

TEST_F(ModemTest, SettingsBoundTheDialInConnections)
{
    ModemSettings defaults;
    EXPECT_EQ(128u, defaults.authClients);
    EXPECT_EQ(30000u, defaults.authTimeout);
    root.write("server.conf", "[modem]\nauthclients=16\nauthtimeout=5000\n[modem]\nauthclients=0\nauthtimeout=-3\n");
    IniFile::File config;
    ASSERT_TRUE(config.Open(root.path() + "/server.conf"));
    ModemSettings settings;
    settings.configure(config["modem"]);
    EXPECT_EQ(16u, settings.authClients) << "out of range: kept";
    EXPECT_EQ(5000u, settings.authTimeout) << "out of range: kept";
}

// At the limit the listener is left alone and the next connections wait in
// its queue; a connection that completes no record within the time-out (an
// idle one, one that trickles octets) is closed, one that sends records
// stays; whatever the number of connections, the lines about them come at
// most once a second.
TEST_F(ModemTest, DialInConnectionsAreBoundedInNumberAndIdleTimeAndLoggedAtARate)
{
    ModemSettings settings;
    settings.authClients = 3;
    settings.authTimeout = 1000;
    makeFactory(settings);
    create(3, "7");
    std::vector<std::unique_ptr<DialIn>> clients;
    for (int i = 0; i < 5; ++i)
        clients.push_back(std::make_unique<DialIn>(factory->listenerPort()));
    settle();
    EXPECT_EQ(3u, factory->authClients().size());
    EXPECT_FALSE(factory->acceptingNow());
    EXPECT_EQ(1u, count(errors.text(), "modem[4,1]: auth connections at their limit of 3, new ones wait\n"));
    EXPECT_EQ(1u, count(errors.text(), "incoming auth connection from"));

    clock.advance(600);
    clients[0]->send(ModemAuth::makeRecord(ModemAuth::ATTR_AUTH_ACCEPT, 7, {1}));
    const unsigned char octet = 0;
    ASSERT_EQ(1, ::write(clients[1]->fd.lowlevel_fd(), &octet, 1));
    settle();
    clock.advance(400);
    settle();
    EXPECT_TRUE(closedByTheGateway(*clients[1])) << "octets without a complete record";
    EXPECT_TRUE(closedByTheGateway(*clients[2])) << "idle";
    EXPECT_FALSE(closedByTheGateway(*clients[0])) << "a record within the time-out";
    ASSERT_EQ(3u, factory->authClients().size()) << "the waiting ones are taken";
    EXPECT_EQ(1u, count(errors.text(), "no complete record within 1000 ms, connection closed"));
    clock.advance(600);
    settle();
    EXPECT_TRUE(closedByTheGateway(*clients[0]));
    EXPECT_EQ(2u, factory->authClients().size()) << "the two taken late have 400 ms left";
    clock.advance(400);
    settle();
    EXPECT_TRUE(factory->authClients().empty());
    EXPECT_TRUE(factory->acceptingNow());
    clients.clear();

    clock.advance(1000);
    const size_t connects = count(errors.text(), "incoming auth connection from");
    const size_t disconnects = count(log.text(), " disconnected.");
    for (int i = 0; i < 200; ++i) {
        DialIn cycle(factory->listenerPort());
        settle();
        cycle.fd = Fd();
        settle();
    }
    EXPECT_TRUE(factory->authClients().empty());
    EXPECT_EQ(connects + 1, count(errors.text(), "incoming auth connection from"));
    EXPECT_EQ(disconnects + 1, count(log.text(), " disconnected."));
    clock.advance(1000);
    DialIn(factory->listenerPort()).fd = Fd();
    settle();
    EXPECT_EQ(1u, count(errors.text(), "(199 similar lines held back)\n")) << errors.text();
    EXPECT_EQ(1u, count(log.text(), " disconnected. (199 similar lines held back)\n")) << log.text();
}

// An accept that finds no descriptor left, or a connection the loop cannot
// take for want of one, leaves the listener unpolled for the wait (polled
// on, the waiting peer would keep the loop spinning); then peers are taken
// again. The sanitizers need descriptors of their own to check calls.
TEST_F(ModemTest, DialInListenerWaitsWhileNoDescriptorIsLeft)
{
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the sanitizers' checks need descriptors";
#endif
    for (int spare : {0, 1}) {
        SCOPED_TRACE(spare);
        makeFactory();
        create(3, "7");
        const size_t mark = errors.text().size();
        auto server = std::make_unique<DialIn>(factory->listenerPort());
        int reserved = ::dup(0);
        {
            testsupport::NoDescriptorLeft shortage;
            // With one spare descriptor the accept takes it and the loop's
            // duplicate of it fails.
            if (spare == 1)
                ::close(std::exchange(reserved, -1));
            settle();
            EXPECT_FALSE(factory->acceptingNow());
            EXPECT_TRUE(factory->authClients().empty());
        }
        if (reserved >= 0)
            ::close(reserved);
        EXPECT_EQ(errors.text().substr(mark),
                  "modem[4,1]: can't accept connection: Too many open files, waiting...\n");
        if (spare == 1) {
            EXPECT_TRUE(closedByTheGateway(*server));
            server = std::make_unique<DialIn>(factory->listenerPort());
        }
        clock.advance(Control::ListenWatch::wait - 1);
        settle();
        EXPECT_TRUE(factory->authClients().empty());
        clock.advance(1);
        settle();
        ASSERT_EQ(1u, factory->authClients().size());
        server->send(ModemAuth::requestRecord(7, "alice", "pw"));
        EXPECT_EQ(Strings{"slot 3 signal modemProceeding"}, received());
        server.reset();
        send(destroyMessage(3));
    }
}

// A second local connection cannot take over a session: its REQUEST for a
// session another live connection owns is refused (one line a second,
// naming both peers) and reaches neither the slot nor the controller, and the
// controller's answers go to the owner only. The session is free again once
// its owner has gone, or its slot.
TEST_F(ModemTest, ASessionBelongsToTheConnectionWhoseRequestNamedItFirst)
{
    makeFactory();
    create(3, "7");
    DialIn rightful(factory->listenerPort());
    DialIn thief(factory->listenerPort());
    settle();
    const std::string rightfulPeer = factory->authClients()[0]->GetAddr().GetString();
    const std::string thiefPeer = factory->authClients()[1]->GetAddr().GetString();

    rightful.send(ModemAuth::requestRecord(7, "alice", "pw"));
    EXPECT_EQ(Strings{"slot 3 signal modemProceeding"}, received());
    for (int i = 0; i < 50; ++i)
        thief.send(ModemAuth::requestRecord(7, "mallory", "x"));
    EXPECT_EQ(Strings{}, received()) << "nothing reaches the controller";
    EXPECT_EQ(1u, count(errors.text(), "modem[4,1]: auth request for session 7 from " + thiefPeer +
                                           " refused: the session belongs to " + rightfulPeer + "\n"));
    EXPECT_EQ(0u, count(log.text() + errors.text(), "mallory"));

    EXPECT_EQ(Strings{"seq 2 slot 3 success"}, activate(3));
    EXPECT_EQ(2u, rightful.records().size()) << "ACCEPT and IP";
    EXPECT_TRUE(thief.records().empty());
    // The owner asks again: still its own.
    rightful.send(ModemAuth::requestRecord(7, "alice", "pw"));
    EXPECT_EQ(Strings{"slot 3 signal modemProceeding"}, received());

    // The owner gone, the next REQUEST names the session first.
    rightful.fd = Fd();
    settle();
    thief.send(ModemAuth::requestRecord(7, "bob", "pw"));
    EXPECT_EQ(Strings{"slot 3 signal modemProceeding"}, received());
    EXPECT_EQ(Strings{"seq 2 slot 3 success"}, activate(3));
    EXPECT_EQ(2u, thief.records().size());

    // The slot gone, a new slot on the same modem starts a new session.
    DialIn next(factory->listenerPort());
    settle();
    EXPECT_EQ(Strings{"seq 9 slot 3 success"}, send(destroyMessage(3)));
    create(4, "7");
    next.send(ModemAuth::requestRecord(7, "carol", "pw"));
    EXPECT_EQ(Strings{"slot 4 signal modemProceeding"}, received());
    EXPECT_EQ(Strings{"seq 2 slot 4 success"}, activate(4));
    EXPECT_EQ(2u, next.records().size());
    EXPECT_TRUE(thief.records().empty());
}

TEST_F(ModemTest, ListenerErrorEndsListeningForGood)
{
    makeFactory();
    factory->OnSocketEvent(-1, POLLERR);
    EXPECT_FALSE(factory->listening());
    EXPECT_NE(std::string::npos, errors.text().find("auth server socket error."));
}

TEST_F(ModemTest, SettingsWidenTheProgramDirectoriesAndOptions)
{
    root.write("server.conf", "[modem]\nexecdir=/tmp\nexecoption=connect\nexecoption=frobnicate\nauthport=70000\n");
    IniFile::File config;
    ASSERT_TRUE(config.Open(root.path() + "/server.conf"));
    ModemSettings settings;
    settings.configure(config["modem"]);
    EXPECT_EQ(Strings({"/usr/local/sbin/", "/usr/local/bin/", "/tmp"}), settings.programDirectories);
    EXPECT_EQ(Strings({"connect", "frobnicate"}), settings.allowedOptions);
    EXPECT_EQ(52000, settings.authPort) << "out of range: kept";
    settings.authPort = 0;
    factory = std::make_unique<ModemFactory>(settings);
    LGCP::Message message;
    message.set_seq(1);
    message.set_slot(4);
    TERM::ModemParams& params = message.set_pdu().select_command().select_create().select_modem();
    params.set_execfile("/tmp/evil");
    // An option allowed by name takes the values pppd gives it, whatever
    // they are; one pppd is not known to have takes none.
    for (const char* word : {"connect", "/usr/sbin/chat -f x", "frobnicate", "mtu", "1500"})
        params.set_execargs().push_back(ASN1::IA5String(word));
    send(message);
    int error = 0;
    EXPECT_EQ(Strings({root.path() + "/tmp/evil", "connect", "/usr/sbin/chat -f x", "frobnicate", "mtu", "1500",
                       "nodetach"}),
              modem(4)->pppdArguments("/dev/mdm3", "x", error));
    EXPECT_EQ(0, error);
}

// ---- The PPP daemon

struct ArgumentCase {
    const char* name;
    const char* execfile;                // null: absent
    std::vector<std::string> execargs;   // with `hasArgs`
    bool hasArgs;
    const char* cid;
    std::vector<std::string> expected;   // between the program and the closing "nodetach"
    int error;                           // 0: the command line is built
};

TEST_F(ModemTest, CommandLines)
{
    makeFactory();
    // The most the command line takes, and one more.
    std::vector<std::string> longest;
    for (unsigned i = 0; i < ModemSlot::maxExecargs; ++i)
        longest.push_back(i % 2 ? "debug" : "noccp");
    std::vector<std::string> tooLong = longest;
    tooLong.push_back("/dev/mdm3");
    std::string line = root.path() + "/dev/mdm3", options = root.path() + "/usr/local/etc/ppp/aoptions";
    // Ways out of the options folder: "..", a link, another folder.
    root.write("usr/local/etc/ppp/peers/dialin", "noauth\n");
    root.write("tmp/options", "connect /tmp/evil\n");
    std::filesystem::create_symlink(root.path() + "/tmp/options", root.path() + "/usr/local/etc/ppp/linked");
    ArgumentCase cases[] = {
        {"default", nullptr, {}, false, "100", {"file", options, line, "remotenumber", "100"}, 0},
        {"no cid", nullptr, {}, false, "", {"file", options, line}, 0},
        {"61 execargs", nullptr, longest, true, "100", longest, 0},
        {"62 execargs: none is dropped, the list is refused", nullptr, tooLong, true, "100", {}, E2BIG},
        {"execfile", "/usr/local/bin/other", {}, false, "5", {"file", options, line, "remotenumber", "5"}, 0},
        {"execfile elsewhere", "/tmp/evil", {}, false, "", {}, EACCES},
        {"execfile escaping", "/usr/local/bin/../../../tmp/evil", {}, false, "", {}, EACCES},
        {"what the default list says", nullptr,
         {"file", "/usr/local/etc/ppp/aoptions", "/dev/mdm3", "remotenumber", "+49 30 1234"}, true, "",
         {"file", options, line, "remotenumber", "+49 30 1234"}, 0},
        {"an options file of a subfolder", nullptr, {"file", "/usr/local/etc/ppp/peers/../peers/dialin"}, true, "",
         {"file", root.path() + "/usr/local/etc/ppp/peers/dialin"}, 0},
        {"plain values", nullptr,
         {"10.0.0.1:10.0.0.2", "115200", "mtu", "1500", "ms-dns", "10.0.0.53", "name", "gw.example", "asyncmap", "0",
          ":10.0.0.9"},
         true, "",
         {"10.0.0.1:10.0.0.2", "115200", "mtu", "1500", "ms-dns", "10.0.0.53", "name", "gw.example", "asyncmap", "0",
          ":10.0.0.9"},
         0},
        {"file through ..", nullptr, {"file", "/usr/local/etc/ppp/../../../../tmp/options"}, true, "", {}, EACCES},
        {"file through a link", nullptr, {"file", "/usr/local/etc/ppp/linked"}, true, "", {}, EACCES},
        {"file elsewhere", nullptr, {"file", "/tmp/options"}, true, "", {}, EACCES},
        {"file missing", nullptr, {"file", "/usr/local/etc/ppp/none"}, true, "", {}, EACCES},
        {"file without a name", nullptr, {"noauth", "file"}, true, "", {}, EACCES},
        {"another line", nullptr, {"/dev/mdm4"}, true, "", {}, EACCES},
        {"connect option", nullptr, {"nodetach", "connect", "/bin/sh"}, true, "", {}, EACCES},
        {"plugin option", nullptr, {"plugin", "x.so"}, true, "", {}, EACCES},
        {"unknown word", nullptr, {"a0"}, true, "", {}, EACCES},
        {"number expected", nullptr, {"mtu", "15x"}, true, "", {}, EACCES},
        {"address expected", nullptr, {"ms-dns", "10.0.0.256"}, true, "", {}, EACCES},
        {"a name with a slash", nullptr, {"user", "../x"}, true, "", {}, EACCES},
        {"a name like an option", nullptr, {"user", "-connect"}, true, "", {}, EACCES},
        {"a value missing", nullptr, {"mtu"}, true, "", {}, EACCES},
        {"remotenumber with a line end", nullptr, {"remotenumber", "1\n2"}, true, "", {}, EACCES},
    };
    for (const ArgumentCase& c : cases) {
        SCOPED_TRACE(c.name);
        LGCP::CreateParams params;
        TERM::ModemParams& modemParams = params.select_modem();
        modemParams.set_cid(c.cid);
        if (c.execfile)
            modemParams.set_execfile(c.execfile);
        if (c.hasArgs)
            for (const std::string& argument : c.execargs)
                modemParams.set_execargs().push_back(ASN1::IA5String(argument));
        TestModem slot(modemParams, 3);
        int error = 0;
        std::vector<std::string> arguments = slot.pppdArguments("/dev/mdm3", "/usr/local/etc/ppp/aoptions", error);
        EXPECT_EQ(c.error, error);
        if (c.error) {
            EXPECT_TRUE(arguments.empty());
            continue;
        }
        ASSERT_GE(arguments.size(), 2u);
        EXPECT_EQ(root.path() + (c.execfile ? c.execfile : "/usr/local/sbin/pppd"), arguments[0]);
        EXPECT_EQ(c.expected, std::vector<std::string>(arguments.begin() + 1, arguments.end() - 1));
        EXPECT_EQ("nodetach", arguments.back()) << "pppd must stay the slot's child";
        EXPECT_LE(arguments.size(), ModemSlot::maxArguments - 1);
    }
    EXPECT_NE(std::string::npos,
              errors.text().find("execargs holds 62 words, the command line takes at most 61, not run.\n"));
    EXPECT_NE(std::string::npos, errors.text().find("execargs option \"a0\" is not allowed, not run.\n"));
    EXPECT_NE(std::string::npos,
              errors.text().find("execargs value \"/tmp/options\" of option \"file\" is not allowed, not run.\n"));
}

TEST_F(ModemTest, PppdRunsWithItsArgumentsAndNoDescriptorOfTheGateway)
{
    makeFactory();
    create(3, "3");
    ::setenv("PPPD_STANDIN_MODE", "exit 1", 1);
    modem(3)->pppd_exec("/dev/mdm3", "/usr/local/etc/ppp/aoptions");
    EXPECT_TRUE(modem(3)->pppd_executing());
    ASSERT_TRUE(await([&] { return !modem(3)->pppd_executing(); }));
    EXPECT_EQ(Strings{"slot 3 signal abort"}, late);
    EXPECT_EQ(256, messages.back().get_pdu().get_signal().get_abort().getValue());
    EXPECT_EQ((Strings{"arg " + root.path() + "/usr/local/sbin/pppd", "arg file",
                       "arg " + root.path() + "/usr/local/etc/ppp/aoptions", "arg " + root.path() + "/dev/mdm3",
                       "arg remotenumber", "arg 100", "arg nodetach", "fd 0", "fd 1", "fd 2", "end"}),
              pppdLog());
    EXPECT_NE(std::string::npos, log.text().find("pppd terminated with code 256"));
}

TEST_F(ModemTest, ExecFailureAndRefusedProgramsAbort)
{
    makeFactory();
    create(3, "3");
    std::filesystem::remove(root.path() + "/usr/local/sbin/pppd");
    modem(3)->pppd_exec("/dev/mdm3", "/usr/local/etc/ppp/aoptions");
    ASSERT_TRUE(await([&] { return !modem(3)->pppd_executing(); }));
    EXPECT_EQ(512, messages.back().get_pdu().get_signal().get_abort().getValue());

    LGCP::Message message;
    message.set_seq(1);
    message.set_slot(4);
    TERM::ModemParams& params = message.set_pdu().select_command().select_create().select_modem();
    params.set_execfile("/tmp/evil");
    send(message);
    modem(4)->pppd_exec("/dev/mdm3", "/usr/local/etc/ppp/aoptions");
    EXPECT_FALSE(modem(4)->pppd_executing());
    EXPECT_EQ(Strings{"slot 4 signal abort"}, received());
    EXPECT_EQ(EACCES, messages.back().get_pdu().get_signal().get_abort().getValue());
    EXPECT_NE(std::string::npos, errors.text().find("is outside the program directories, not run."));
}

TEST_F(ModemTest, DestroyHangsUpAndWaitsForTheExit)
{
    makeFactory();
    create(3, "3");
    ::setenv("PPPD_STANDIN_MODE", "run", 1);
    modem(3)->pppd_exec("/dev/mdm3", "/usr/local/etc/ppp/aoptions");
    ASSERT_TRUE(await([&] { return !pppdLog().empty() && pppdLog().back() == "end"; }));
    LGCP::Message destroy;
    destroy.set_seq(4);
    destroy.set_slot(3);
    destroy.set_pdu().select_command().select_destroy();
    // The exit may be reported within the passes that serve the destroy.
    late = send(destroy);
    EXPECT_NE(std::string::npos, errors.text().find("sent HUP to pppd."));
    ASSERT_TRUE(await([&] { return !late.empty(); }));
    EXPECT_EQ(Strings{"seq 4 slot 3 success"}, late);
    EXPECT_NE(std::string::npos, log.text().find("pppd terminated with code 1\n")) << "SIGHUP";
    EXPECT_EQ(std::string::npos, errors.text().find("killing"));
    EXPECT_TRUE(factory->modemSlots().empty());
}

// pppd detaches unless told not to: detached, its exit would be reported at
// once while it ran on, out of reach of destroy. The stand-in detaches as
// pppd does, whether the command line is the default one or the controller's.
TEST_F(ModemTest, PppdStaysTheSlotsChildUntilDestroy)
{
    makeFactory();
    const Strings execargs = {"noauth", "persist", "maxfail", "0", "holdoff", "1", "/dev/mdm3"};
    const Strings* lists[] = {nullptr, &execargs};
    ::setenv("PPPD_STANDIN_MODE", "detach", 1);
    unsigned slot = 3;
    for (const Strings* list : lists) {
        SCOPED_TRACE(list ? "execargs" : "default list");
        create(slot, std::to_string(slot), false, 1, list);
        std::filesystem::remove(root.path() + "/pppd.log");
        modem(slot)->pppd_exec("/dev/mdm3", "/usr/local/etc/ppp/aoptions");
        // The stand-in's last line: "foreground <pid>" or "detached <pid>".
        auto decided = [&] {
            Strings lines = pppdLog();
            return lines.empty() ? std::string() : lines.back().substr(0, lines.back().find(' '));
        };
        ASSERT_TRUE(await([&] { return decided() == "foreground" || decided() == "detached"; }));
        const std::string last = pppdLog().back();
        const pid_t pid = std::atoi(last.c_str() + last.find(' ') + 1);
        if (decided() == "detached")
            ::kill(pid, SIGKILL);
        ASSERT_EQ("foreground", decided());
        EXPECT_TRUE(modem(slot)->pppd_executing());
        EXPECT_EQ(pid, modem(slot)->child_pid());
        EXPECT_EQ(Strings{}, late) << "no abort: pppd runs on";

        LGCP::Message destroy;
        destroy.set_seq(4);
        destroy.set_slot(slot);
        destroy.set_pdu().select_command().select_destroy();
        late = send(destroy);
        ASSERT_TRUE(await([&] { return !late.empty(); }));
        EXPECT_EQ(Strings{"seq 4 slot " + std::to_string(slot) + " success"}, late);
        EXPECT_EQ(-1, ::kill(pid, 0)) << "ended by the hang-up and reaped";
        late.clear();
        ++slot;
    }
}

TEST_F(ModemTest, PppdDeafToHangUpIsKilledAfterTheWait)
{
    makeFactory();
    create(3, "3");
    ::setenv("PPPD_STANDIN_MODE", "ignorehup", 1);
    modem(3)->pppd_exec("/dev/mdm3", "/usr/local/etc/ppp/aoptions");
    ASSERT_TRUE(await([&] { return !pppdLog().empty() && pppdLog().back() == "end"; }));
    int pid = modem(3)->child_pid();
    LGCP::Message destroy;
    destroy.set_seq(4);
    destroy.set_slot(3);
    destroy.set_pdu().select_command().select_destroy();
    EXPECT_EQ(Strings{}, send(destroy));
    clock.advance(4999);
    EXPECT_EQ(Strings{}, received());
    EXPECT_EQ(0, ::kill(pid, 0)) << "still running after SIGHUP";
    clock.advance(1);
    EXPECT_EQ(Strings{"seq 4 slot 3 success"}, received());
    EXPECT_NE(std::string::npos, errors.text().find("pppd terminate timeout!"));
    EXPECT_NE(std::string::npos, errors.text().find("pppd isn't terminated, killing ..."));
    EXPECT_TRUE(factory->modemSlots().empty());
}

// Debian's pppd on these arguments (the first replaced by pppd itself), with
// the line linked to /dev/null: its exit status, which is 2 on an option
// error. It is told to go no further than its options (dryrun): a machine
// with the kernel's PPP support would otherwise start the link, and with it
// what the options name. Without that support it ends with 4 first.
int realPppd(std::vector<std::string> arguments)
{
    arguments[0] = "/usr/sbin/pppd";
    arguments.push_back("dryrun");
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
        int null = ::open("/dev/null", O_RDWR);
        for (int fd = 0; fd <= 2; ++fd)
            ::dup2(null, fd);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Debian's pppd as the judge of the command lines: it ends with 4 here (no
// kernel PPP support) once it has taken the command line, 2 on an option
// error.
TEST_F(ModemTest, RealPppdAcceptsTheCommandLine)
{
    if (std::string why = noRealPppd(); !why.empty())
        KELVORD_ORACLE_MISSING(why);
    // pppd takes a line only when it is a character device.
    std::filesystem::remove(root.path() + "/dev/mdm3");
    std::filesystem::create_symlink("/dev/null", root.path() + "/dev/mdm3");
    installRealPppd();
    makeFactory();
    create(3, "3");
    modem(3)->pppd_exec("/dev/mdm3", "/usr/local/etc/ppp/aoptions");
    ASSERT_TRUE(await([&] { return !modem(3)->pppd_executing(); }));
    int status = messages.back().get_pdu().get_signal().get_abort().getValue();
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(4, WEXITSTATUS(status));

    // The judge says no too: an option error ends it with 2.
    EXPECT_EQ(2, realPppd({"pppd", root.path() + "/dev/mdm3", "no-such-option"}));
}

// A value pppd takes for the option: the forms of the list, within the
// ranges pppd checks.
std::string sample(const PppdOptions::Option& option)
{
    static const std::map<std::string, std::string> special = {
        {"mtu", "1500"}, {"mru", "1500"}, {"mrru", "1500"}, {"bsdcomp", "15"}, {"deflate", "15"},
        {"vj-max-slots", "16"}, {"asyncmap", "a0000"}, {"escape", "11"}, {"remotenumber", "100"},
    };
    if (auto found = special.find(option.name); found != special.end())
        return found->second;
    switch (option.value) {
    case PppdOptions::Value::Number:
        return "3";
    case PppdOptions::Value::Address:
        return "10.0.0.1";
    case PppdOptions::Value::Name:
        return "gw";
    }
    return "";
}

class PppdOptionsTest : public ModemTest {
protected:
    PppdOptionsTest()
    {
        std::filesystem::remove(root.path() + "/dev/mdm3");
        std::filesystem::create_symlink("/dev/null", root.path() + "/dev/mdm3");
        makeFactory();
    }
    // What the slot makes of `execargs`: the command line, empty when refused.
    std::vector<std::string> commandLine(const std::vector<std::string>& execargs)
    {
        LGCP::CreateParams params;
        TERM::ModemParams& modemParams = params.select_modem();
        for (const std::string& argument : execargs)
            modemParams.set_execargs().push_back(ASN1::IA5String(argument));
        TestModem slot(modemParams, 3);
        int error = 0;
        return slot.pppdArguments("/dev/mdm3", "/usr/local/etc/ppp/aoptions", error);
    }
};

// Every option of the list, with a value of its form, passes the slot and
// Debian's pppd takes it.
TEST_F(PppdOptionsTest, DebiansPppdTakesEveryAllowedOption)
{
    if (std::string why = noRealPppd(); !why.empty())
        KELVORD_ORACLE_MISSING(why);
    for (const PppdOptions::Option& option : PppdOptions::allowed()) {
        SCOPED_TRACE(option.name);
        std::vector<std::string> execargs = {"file", "/usr/local/etc/ppp/aoptions", "/dev/mdm3", option.name};
        if (option.values)
            execargs.push_back(sample(option));
        std::vector<std::string> arguments = commandLine(execargs);
        ASSERT_EQ(execargs.size() + 2, arguments.size());
        EXPECT_NE(2, realPppd(arguments));
    }
    for (const char* word : {"10.0.0.1:10.0.0.2", ":10.0.0.2", "10.0.0.1:", "115200"}) {
        SCOPED_TRACE(word);
        std::vector<std::string> arguments = commandLine({"file", "/usr/local/etc/ppp/aoptions", "/dev/mdm3", word});
        ASSERT_EQ(6u, arguments.size());
        EXPECT_NE(2, realPppd(arguments));
    }
}

// The options Debian's pppd takes into effect for a command line (the
// program replaced by pppd, "dryrun" put after it), as it prints them: it does
// so only once /dev/ppp opens, so it runs in a mount namespace of its own
// whose /dev holds just "null" and "ppp", both the null device. Empty with
// `why` set when no such namespace can be made here.
std::string pppdOptionsInEffect(std::vector<std::string> arguments, std::string& why)
{
    arguments[0] = "/usr/sbin/pppd";
    arguments.insert(arguments.begin() + 1, "dryrun");
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    int out[2];
    if (::pipe(out) != 0) {
        why = "no pipe";
        return {};
    }
    constexpr int noNamespace = 125;
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::dup2(out[1], 2);
        auto fail = [](const char* step) {
            std::printf("%s: %s", step, std::strerror(errno));
            std::fflush(stdout);
            ::_exit(noNamespace);
        };
        if (::unshare(CLONE_NEWNS) != 0)
            fail("unshare");
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            fail("private propagation");
        if (::mount("tmpfs", "/dev", "tmpfs", 0, "mode=0755") != 0)
            fail("tmpfs on /dev");
        for (const char* node : {"/dev/null", "/dev/ppp"})
            if (::mknod(node, S_IFCHR | 0666, ::makedev(1, 3)) != 0)
                fail("mknod");
        int null = ::open("/dev/null", O_RDONLY);
        ::dup2(null, 0);
        ::close(out[0]);
        ::close(out[1]);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) != 0;)
        if (n > 0)
            text.append(buffer, size_t(n));
        else if (errno != EINTR)
            break;
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == noNamespace) {
        why = "no private mount namespace here (" + text + ")";
        return {};
    }
    return text;
}

// The source pppd names for a detach option in effect: "from command line",
// "from <file>"; empty when the option is not in effect.
std::string inEffect(const std::string& options, const std::string& name)
{
    std::istringstream lines(options);
    for (std::string line; std::getline(lines, line);) {
        if (line.compare(0, name.size() + 1, name + "\t") != 0)
            continue;
        size_t from = line.find("# (");
        return from == std::string::npos ? "?" : line.substr(from + 3, line.size() - from - 4);
    }
    return {};
}

// Whatever an options file says, the command line the slot builds keeps pppd
// in the foreground; the judge is Debian's pppd itself.
TEST_F(PppdOptionsTest, DebiansPppdStaysInTheForegroundWhateverTheOptionsFileSays)
{
    if (!std::filesystem::exists("/usr/sbin/pppd"))
        KELVORD_ORACLE_MISSING("no pppd (package ppp)");
    root.write("usr/local/etc/ppp/aoptions", "noauth\nupdetach\n");
    root.write("usr/local/etc/ppp/detaching", "updetach\n");
    const std::string aoptions = root.path() + "/usr/local/etc/ppp/aoptions";
    struct Row {
        const char* name;
        std::vector<std::string> execargs; // empty: the default list
    } rows[] = {
        {"default list", {}},
        {"execargs", {"file", "/usr/local/etc/ppp/detaching", "noauth", "/dev/mdm3"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> arguments = commandLine(row.execargs);
        ASSERT_FALSE(arguments.empty());
        std::string why;
        std::string options = pppdOptionsInEffect(arguments, why);
        if (!why.empty())
            KELVORD_ORACLE_MISSING(why);
        ASSERT_NE(std::string::npos, options.find("pppd options in effect:")) << options;
        EXPECT_EQ("from command line", inEffect(options, "nodetach")) << options;
        EXPECT_EQ("", inEffect(options, "updetach")) << options;

        // The judge sees the options file's word where the last one is missing.
        arguments.pop_back();
        options = pppdOptionsInEffect(arguments, why);
        EXPECT_EQ("from " + (row.execargs.empty() ? aoptions : root.path() + row.execargs[1]),
                  inEffect(options, "updetach"))
            << options;
    }
}

// Options pppd knows (it takes them here) that start a program, touch a
// file or load code: the slot refuses each, with the abort and its line.
TEST_F(PppdOptionsTest, OptionsThatRunProgramsOrTouchFilesAreRefused)
{
    if (std::string why = noRealPppd(); !why.empty())
        KELVORD_ORACLE_MISSING(why);
    root.write("tmp/options", "noauth\n");
    std::string program = root.path() + "/tmp/evil";
    // Not judged: the script options of later pppd versions (2.5) that
    // Debian's 2.4.9 does not have yet, and "call", whose peers file here
    // is the machine's own.
    struct Row {
        const char* option;
        std::string value;  // empty: none
        bool judged;
    } rows[] = {
        {"connect", program, true},
        {"disconnect", program, true},
        {"init", program, true},
        {"pty", program, true},
        {"welcome", program, true},
        {"plugin", "minconn.so", true},
        {"socket", "127.0.0.1:9", true},
        {"call", "provider", false},
        {"ip-up-script", program, true},
        {"ip-down-script", program, true},
        {"ipv6-up-script", program, false},
        {"ipv6-down-script", program, false},
        {"auth-up-script", program, false},
        {"auth-down-script", program, false},
        {"logfile", root.path() + "/tmp/pppd.log", true},
        {"record", root.path() + "/tmp/pppd.record", true},
        {"file", root.path() + "/tmp/options", true},
        {"file", "/usr/local/etc/ppp/../../../../tmp/options", true},
        {"linkname", "gw", true},
        {"usepeerdns", "", true},
        {"updetach", "", true},
        {"lock", "", true},
        {"defaultroute", "", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.option) + " " + row.value);
        std::vector<std::string> execargs = {"/dev/mdm3", row.option};
        if (!row.value.empty())
            execargs.push_back(row.value);
        EXPECT_EQ(std::vector<std::string>{}, commandLine(execargs));
        EXPECT_EQ(row.value.empty() ? 0 : 1, PppdOptions::refusedValues(row.option));
        if (!row.judged)
            continue;
        // pppd knows the option: with the line of its own, it takes it.
        std::vector<std::string> arguments = {"pppd", root.path() + "/dev/mdm3", row.option};
        if (!row.value.empty())
            arguments.push_back(row.value[0] == '/' && row.value.find("/usr/local") == 0 ? root.path() + row.value
                                                                                           : row.value);
        EXPECT_NE(2, realPppd(arguments));
    }

    // Through a slot: the abort and one line.
    LGCP::Message message;
    message.set_seq(1);
    message.set_slot(4);
    TERM::ModemParams& params = message.set_pdu().select_command().select_create().select_modem();
    params.set_execargs().push_back(ASN1::IA5String("ip-up-script"));
    params.set_execargs().push_back(ASN1::IA5String(program));
    send(message);
    modem(4)->pppd_exec("/dev/mdm3", "/usr/local/etc/ppp/aoptions");
    EXPECT_FALSE(modem(4)->pppd_executing());
    EXPECT_EQ(Strings{"slot 4 signal abort"}, received());
    EXPECT_EQ(EACCES, messages.back().get_pdu().get_signal().get_abort().getValue());
    EXPECT_NE(std::string::npos,
              errors.text().find("04:generic-modem: execargs option \"ip-up-script\" is not allowed, not run.\n"));
}

} // namespace
