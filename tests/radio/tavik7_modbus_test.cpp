// The Tavik7 link against Debian's libmodbus, a Modbus RTU implementation of
// its own, on a pseudo-terminal: a libmodbus station answers our controller
// (device control and driver), and a libmodbus master asks our station end of
// the codec. libmodbus checks every CRC and length we put on the line.

#include "radio/device_control.h"

#include "framework/manual_clock.h"
#include "tests/radio/tavik7_support.h"

#include <gtest/gtest.h>

#include <modbus.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

using namespace tavik7test;

namespace {

// Our end holds the master side; libmodbus opens the terminal by its name.
class PseudoTerminal {
public:
    PseudoTerminal()
    {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
            return;
        const char* name = ptsname(master_);
        name_ = name ? name : "";
        fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    }
    ~PseudoTerminal()
    {
        if (master_ >= 0)
            close(master_);
    }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    bool ok() const { return master_ >= 0 && !name_.empty(); }
    const std::string& name() const { return name_; }
    int fd() const { return master_; }

    void send(const Bytes& octets) const
    {
        size_t at = 0;
        while (at < octets.size()) {
            ssize_t n = write(master_, octets.data() + at, octets.size() - at);
            if (n > 0)
                at += size_t(n);
            else if (!(n < 0 && (errno == EINTR || errno == EAGAIN)))
                return;
        }
    }

    // What the other side has written, waiting up to `ms` for the first octet.
    Bytes receive(int ms) const
    {
        Bytes out;
        pollfd p{master_, POLLIN, 0};
        if (poll(&p, 1, ms) <= 0)
            return out;
        uint8_t chunk[512];
        for (ssize_t n; (n = read(master_, chunk, sizeof chunk)) > 0;)
            out.insert(out.end(), chunk, chunk + n);
        return out;
    }

private:
    int master_ = -1;
    std::string name_;
};

modbus_t* open_rtu(const std::string& device, int slave)
{
    modbus_t* ctx = modbus_new_rtu(device.c_str(), 19200, 'N', 8, 1);
    if (!ctx)
        return nullptr;
    modbus_set_slave(ctx, slave);
    // Nothing waits on these unless the test has gone wrong; they bound the
    // damage then.
    modbus_set_response_timeout(ctx, 2, 0);
    modbus_set_indication_timeout(ctx, 2, 0);
    if (modbus_connect(ctx) != 0) {
        modbus_free(ctx);
        return nullptr;
    }
    return ctx;
}

// A libmodbus station of registers 0 to `count` - 1 that also answers the
// identity request, which libmodbus's own reply would give in its own form.
class LibmodbusStation {
public:
    LibmodbusStation(const std::string& device, int slave, int count)
        : ctx(open_rtu(device, slave)), mapping(modbus_mapping_new(0, 0, count, 0))
    {
    }
    ~LibmodbusStation()
    {
        if (mapping)
            modbus_mapping_free(mapping);
        if (ctx) {
            modbus_close(ctx);
            modbus_free(ctx);
        }
    }
    LibmodbusStation(const LibmodbusStation&) = delete;
    LibmodbusStation& operator=(const LibmodbusStation&) = delete;

    // Takes one request off the line and answers it; its function code, or
    // -1 when none came.
    int serve()
    {
        uint8_t request[MODBUS_RTU_MAX_ADU_LENGTH];
        int length = modbus_receive(ctx, request);
        if (length <= 0)
            return -1;
        int function = request[1];
        if (function == 0x11) {
            const uint8_t identity[] = {uint8_t(request[0]), 0x11, 4, 7, 0xFF, 0x80, 0x41};
            modbus_send_raw_request(ctx, identity, sizeof identity);
        } else {
            modbus_reply(ctx, request, length, mapping);
        }
        return function;
    }

    uint16_t* registers() { return mapping->tab_registers; }

    modbus_t* ctx;
    modbus_mapping_t* mapping;
};

// Our controller: a Tavik7 device control on the test clock, its octets
// carried over the terminal.
class ControllerOverTerminal : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(terminal.ok());
        ASSERT_TRUE(control.Open());
    }
    void TearDown() override { control.Close(); }

    // One round: process, send the request (if any) to the station, let it
    // answer, hand the answer back. The station's function code, or -1.
    int round(LibmodbusStation& station, bool answer = true)
    {
        control.Process(clock.now());
        uint8_t request[64];
        int n = control.Read(request, sizeof request);
        if (n <= 0)
            return -1;
        terminal.send(Bytes(request, request + n));
        if (!answer)
            return -1;
        int function = station.serve();
        Bytes reply = terminal.receive(2000);
        control.Write(reply);
        control.Process(clock.now());
        return function;
    }

    void connect(LibmodbusStation& station)
    {
        EXPECT_EQ(round(station), 0x11);
        EXPECT_EQ(round(station), 0x03);
        EXPECT_TRUE(control.isConnected());
    }

    Mux::ManualClock clock;
    PseudoTerminal terminal;
    Tavik7DeviceControl control;
};

void fill_station(uint16_t* registers)
{
    std::vector<uint16_t> words = station_registers();
    std::copy(words.begin(), words.end(), registers);
}

} // namespace

TEST_F(ControllerOverTerminal, ReadsTheIdentityAndRegistersOfALibmodbusStation)
{
    LibmodbusStation station(terminal.name(), 1, 28);
    ASSERT_NE(station.ctx, nullptr);
    fill_station(station.registers());
    station.registers()[25] = 0x0001;
    connect(station);
    const s_tavik7_radio_control& c = control.context();
    EXPECT_EQ(c.id.id, 7);
    EXPECT_EQ(c.id.flag_tx, 1);
    EXPECT_EQ(c.id.version_major, 1);
    EXPECT_EQ(c.id.version_minor, 1);
    EXPECT_EQ(c.regs.cw, 70000u);
    EXPECT_EQ(c.regs.pkm.power, 50);
    EXPECT_EQ(c.regs.varu.kf, 2);
    EXPECT_FLOAT_EQ(control.GetFreq(), 150.0f);
    EXPECT_EQ(control.GetSQL(), IDeviceControl::SquelshOn);
    EXPECT_TRUE(control.hasHardwareErorr());
    EXPECT_FALSE(control.hasProtocolErorr());
}

TEST_F(ControllerOverTerminal, WritesFrequencyAndSquelchIntoALibmodbusStation)
{
    LibmodbusStation station(terminal.name(), 1, 28);
    ASSERT_NE(station.ctx, nullptr);
    fill_station(station.registers());
    connect(station);

    control.SetFreq(151.0f);
    EXPECT_EQ(round(station), 0x10);
    // kf 2 kept, code 120 steps above 150 MHz.
    EXPECT_EQ(station.registers()[5], (2 << 13) | 6120);
    EXPECT_EQ(station.registers()[3], 0x8004) << "nothing else written";
    // The write is followed at once by a poll, which reads the new value back.
    EXPECT_EQ(round(station), 0x03);
    EXPECT_FLOAT_EQ(control.GetFreq(), 151.0f);

    control.SetSQL(IDeviceControl::SquelshOff);
    EXPECT_EQ(round(station), 0x10);
    EXPECT_EQ(station.registers()[3], 0x0004);
    EXPECT_EQ(round(station), 0x03);
    EXPECT_EQ(control.GetSQL(), IDeviceControl::SquelshOff);
    EXPECT_TRUE(control.isConnected());
}

TEST_F(ControllerOverTerminal, AnExceptionFromTheStationIsTheRegisterError)
{
    // Too few registers: libmodbus answers the poll with 83 02.
    LibmodbusStation station(terminal.name(), 1, 10);
    ASSERT_NE(station.ctx, nullptr);
    EXPECT_EQ(round(station), 0x11);
    EXPECT_EQ(round(station), 0x03);
    EXPECT_TRUE(control.hasProtocolErorr());
    EXPECT_EQ(control.context().last_error_get_regs, 2);
    EXPECT_EQ(control.context().update_regs, TAVIK7_UPDATE_NONE);
    EXPECT_FALSE(control.isConnected());
}

TEST_F(ControllerOverTerminal, ConnectionIsLostFiveSecondsAfterAnUnansweredPoll)
{
    LibmodbusStation station(terminal.name(), 1, 28);
    ASSERT_NE(station.ctx, nullptr);
    fill_station(station.registers());
    connect(station);
    clock.advance(30000);
    round(station, false);
    clock.advance(4999);
    control.Process(clock.now());
    EXPECT_TRUE(control.isConnected());
    clock.advance(1);
    control.Process(clock.now());
    control.Process(clock.now());
    EXPECT_FALSE(control.isConnected());
}

// ---- a libmodbus master against our station end ----------------------------

namespace {

// Our station: the codec's station end over a register file of 28 words.
class StationOverTerminal {
public:
    explicit StationOverTerminal(const PseudoTerminal& terminal) : terminal_(terminal)
    {
        for (size_t i = 0; i < registers.size(); ++i)
            registers[i] = uint16_t(0x1000 + i);
    }

    // Answers every request until `done`.
    void serve(const std::atomic<bool>& done)
    {
        while (!done) {
            Bytes octets = terminal_.receive(50);
            if (octets.empty())
                continue;
            channel_.feed(octets);
            for (const s_tvk_cmd& request : channel_.good())
                terminal_.send(channel_.encode(answer(request)));
        }
    }

    std::vector<uint16_t> registers = std::vector<uint16_t>(28);
    std::vector<int> functions;

private:
    s_tvk_cmd answer(const s_tvk_cmd& request)
    {
        functions.push_back(request.msgFunc);
        switch (request.msgFunc) {
        case CTL_GET_REGS: {
            unsigned first = request.ctl_get_regs.reg_addr;
            unsigned count = request.ctl_get_regs.regs_count;
            if (count == 0 || count > PROTO_TVK_MAX_REGS || first + count > registers.size())
                return error_answer(request.msgAddr, RST_ERR_GET_REGS, 2);
            return regs_answer(request.msgAddr, std::vector<uint16_t>(registers.begin() + first,
                                                                      registers.begin() + first + count));
        }
        case CTL_SET_REGS: {
            const s_tvk_ctl_set_regs& set = request.ctl_set_regs;
            if (set.reg_addr + set.regs_count > registers.size())
                return error_answer(request.msgAddr, RST_ERR_SET_REGS, 2);
            for (unsigned i = 0; i < set.regs_count && i < PROTO_TVK_MAX_REGS; ++i)
                registers[set.reg_addr + i] = set.regs[i];
            return set_regs_answer(request.msgAddr, set.reg_addr, set.regs_count);
        }
        case CTL_GET_ID:
            return id_answer(request.msgAddr, 9, 0x5A, true, 2, 17);
        default:
            return error_answer(request.msgAddr, uint8_t(request.msgFunc | 0x80), 1);
        }
    }

    const PseudoTerminal& terminal_;
    Channel channel_{1, PROTO_MODE_TVK_RADIO_STATION};
};

struct MasterResults {
    bool connected = false;
    int read_first = -2;
    uint16_t first[5] = {};
    int written = -2;
    int read_all = -2;
    uint16_t all[28] = {};
    int read_beyond = -2;
    int beyond_errno = 0;
    int identity = -2;
    uint8_t id[8] = {};
};

} // namespace

TEST(StationOverTerminal, AnswersALibmodbusMaster)
{
    PseudoTerminal terminal;
    ASSERT_TRUE(terminal.ok());
    StationOverTerminal station(terminal);
    std::atomic<bool> done{false};
    MasterResults r;
    std::thread master([&] {
        if (modbus_t* ctx = open_rtu(terminal.name(), 1)) {
            r.connected = true;
            r.read_first = modbus_read_registers(ctx, 3, 5, r.first);
            const uint16_t values[2] = {0xBEEF, 0x5770};
            r.written = modbus_write_registers(ctx, 4, 2, values);
            r.read_all = modbus_read_registers(ctx, 0, 28, r.all);
            r.read_beyond = modbus_read_registers(ctx, 20, 10, r.all + 20);
            r.beyond_errno = errno;
            r.identity = modbus_report_slave_id(ctx, sizeof r.id, r.id);
            modbus_close(ctx);
            modbus_free(ctx);
        }
        done = true;
    });
    station.serve(done);
    master.join();

    ASSERT_TRUE(r.connected);
    ASSERT_EQ(r.read_first, 5);
    EXPECT_EQ(r.first[0], 0x1003);
    EXPECT_EQ(r.first[4], 0x1007);
    EXPECT_EQ(r.written, 2);
    EXPECT_EQ(station.registers[4], 0xBEEF);
    EXPECT_EQ(station.registers[5], 0x5770);
    ASSERT_EQ(r.read_all, 28);
    EXPECT_EQ(r.all[0], 0x1000);
    EXPECT_EQ(r.all[5], 0x5770);
    EXPECT_EQ(r.all[27], 0x101B);
    EXPECT_EQ(r.read_beyond, -1);
    EXPECT_EQ(r.beyond_errno, EMBXILADD);
    // Identity 9, power-on 0x5A, flag_tx, version 2.17.
    ASSERT_EQ(r.identity, 4);
    EXPECT_EQ(hex(r.id, 4), "09 5A 80 91");
    EXPECT_EQ(station.functions, (std::vector<int>{3, 16, 3, 3, 17}));
}
