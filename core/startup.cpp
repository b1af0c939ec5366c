#include "core/startup.h"

#include "board/clock_service.h"
#include "board/device.h"
#include "board/e1_service.h"
#include "board/hw_tests.h"
#include "board/hwmux.h"
#include "board/spi_service.h"
#include "control/access_policy.h"
#include "control/acceptor_net.h"
#include "core/ctrl_server.h"
#include "core/heartbeat.h"
#include "core/traces.h"
#include "framework/child_wait.h"
#include "framework/config/inifile.h"
#include "framework/diag/daemon.h"
#include "framework/diag/version.h"
#include "framework/error.h"
#include "framework/event.h"
#include "framework/multiplexer.h"
#include "framework/process.h"
#include "framework/signals.h"
#include "mediaslots/mcc_slot.h"
#include "mediaslots/mixer_factory.h"
#include "mediaslots/modem_factory.h"
#include "mediaslots/rtp_factory.h"
#include "mediaslots/t38_slot.h"
#include "mediaslots/voice_factory.h"
#include "monitoring/monitoring_ctl.h"
#include "platform/paths.h"
#include "radio/radio_rtp_factory.h"
#include "siglink/hdlc_slot.h"
#include "siglink/isdn_slot.h"
#include "siglink/pstn_slot.h"
#include "slots/echo_slot.h"
#include "slots/ext_slot.h"
#include "slots/map_slot.h"
#include "slots/slots.h"
#include "slots/trunk_slot.h"

#include <fcntl.h>
#include <getopt.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

// One factory per trunk, static objects that register before main runs, E1
// trunks 0 to 3 first: a create therefore reaches them after every factory
// main builds, trunk_bri7 first and trunk0 last. They live here, in the
// program's own start-up, so that the program always holds them.
namespace {
TrunkFactory trunk0(0, 0);
TrunkFactory trunk1(1, 32);
TrunkFactory trunk2(2, 64);
TrunkFactory trunk3(3, 96);
TrunkBRIFactory trunk_bri0(0, 0);
TrunkBRIFactory trunk_bri1(1, 4);
TrunkBRIFactory trunk_bri2(2, 8);
TrunkBRIFactory trunk_bri3(3, 12);
TrunkBRIFactory trunk_bri4(4, 16);
TrunkBRIFactory trunk_bri5(5, 20);
TrunkBRIFactory trunk_bri6(6, 24);
TrunkBRIFactory trunk_bri7(7, 28);
} // namespace

namespace Startup {

volatile std::sig_atomic_t doDumpStatus = 0;
volatile std::sig_atomic_t updateResources = 0;
volatile std::sig_atomic_t stopRequested = 0;

namespace {

const char* const configFile = "/usr/local/etc/server.conf";
const char* const cfgTraces = "traces";
const char* const cfgModem = "modem";
const char* const statusFile = "/var/log/server-status";

const int defaultPort = 20001;
// The value getopt_long gives for --disable-clock: no short option has it.
const int disableClockOption = 10;

int print_version = 0;

const option long_options[] = {
    {"daemon", no_argument, nullptr, 'D'},
    {"disable-clock", no_argument, nullptr, disableClockOption},
    {"port", required_argument, nullptr, 'p'},
    {"version", no_argument, &print_version, 1},
    {"help", no_argument, nullptr, 'h'},
    {nullptr, 0, nullptr, 0},
};

// The usage text has always listed "-p": it is taken as the short form of
// --port rather than refused as an unknown option.
const char* const shortOptions = "Dhp:";

const char* const sUsageText =
    "Usage:\n"
    " kelvord -Dh\n"
    "  -D --daemon                      run as daemon\n"
    "  -p --port                        use this port\n"
    "     --disable-clock               disable clock control\n"
    "     --version                     print version\n"
    "  -h --help                        display this information\n";

[[noreturn]] void usage(int status)
{
    std::cout << sUsageText << std::endl;
    std::exit(status);
}

// A port is a decimal number of 0 to 65535; anything else would quietly
// become some other port.
bool parsePort(const char* text, int& port)
{
    if (!text || *text < '0' || *text > '9')
        return false;
    errno = 0;
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || value > 65535)
        return false;
    port = int(value);
    return true;
}

// Wakes the loop up after a signal. A flag alone is seen only when the loop
// next looks, and a signal that lands between its last look and the poll
// would wait for the poll's time-out (up to a second with the watchdog
// open, for ever without it): the handler therefore also writes an octet into
// a pipe the loop polls.
class SignalWakeup {
public:
    SignalWakeup()
    {
        int ends[2] = {-1, -1};
        if (pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0) {
            Errno error;
            std::cerr << "signal wakeup pipe: " << error << std::endl;
            return;
        }
        read_ = Fd(ends[0]);
        write_ = Fd(ends[1]);
        writeEnd = write_.lowlevel_fd();
        event_.Bind("Startup::OnSignalWakeup", &SignalWakeup::OnWakeup, this);
        event_.Schedule(read_, POLLIN);
    }
    ~SignalWakeup() { writeEnd = -1; }

    // Async-signal-safe. A full pipe already holds a wake-up.
    static void Wake()
    {
        if (writeEnd < 0)
            return;
        char octet = 0;
        ssize_t written = ::write(writeEnd, &octet, 1);
        (void)written;
    }

private:
    // Only empties the pipe: the flags are acted on by CheckSignals.
    void OnWakeup(int fd, short revents)
    {
        if (!(revents & POLLIN))
            return;
        char octets[64];
        while (::read(fd, octets, sizeof octets) > 0) {
        }
    }

    static volatile std::sig_atomic_t writeEnd;
    Fd read_;
    Fd write_;
    Event event_;
};

volatile std::sig_atomic_t SignalWakeup::writeEnd = -1;

void SigPipeHandler(int, siginfo_t*, void*) {}

void SigTermHandler(int, siginfo_t*, void*)
{
    stopRequested = 1;
    multiplexer.terminate();
    SignalWakeup::Wake();
}

void SigUsr2Handler(int, siginfo_t*, void*)
{
    doDumpStatus = 1;
    SignalWakeup::Wake();
}

void SigHupHandler(int, siginfo_t*, void*)
{
    updateResources = 1;
    SignalWakeup::Wake();
}

void RunDaemon()
{
    Daemon::Params params;
    params.mode = Daemon::SysLogMode;
    params.nochdir = false;
    params.name = std::string("kvd-") + Version::current.tag();
    Daemon::Init(params);
}

} // namespace

void InstallSignalHandlers()
{
    static SignalWakeup wakeup;
    IPC::Signal::handle(SIGPIPE, SigPipeHandler, SA_RESTART);
    IPC::Signal::handle(SIGTERM, SigTermHandler, 0);
    IPC::Signal::handle(SIGINT, SigTermHandler, 0);
    IPC::Signal::handle(SIGUSR2, SigUsr2Handler, SA_RESTART);
    IPC::Signal::handle(SIGHUP, SigHupHandler, SA_RESTART);
}

void CheckSignals()
{
    if (stopRequested)
        multiplexer.terminate();
    CheckDumpStatus();
    CheckUpdateResources();
}

void WriteStatus(std::ostream& os)
{
    os << "server status information." << std::endl;
    os << "version : " << Version::current << std::endl;
    multiplexer.dump(os);
}

void CheckDumpStatus()
{
    if (!doDumpStatus)
        return;
    doDumpStatus = 0;
    std::ofstream file(Platform::path(statusFile), std::ios::out | std::ios::trunc);
    if (!file.is_open()) {
        std::cerr << "dump status error" << std::endl;
        return;
    }
    WriteStatus(file);
}

void CheckUpdateResources()
{
    if (!updateResources)
        return;
    updateResources = 0;
    std::clog << "update hardware resources" << std::endl;
    Slots::instance().UpdateHardwareResources();
}

void CreateSlotFactories()
{
    // Each registers at the head of the factory list, so that a create asks
    // them newest first. One line each, in this order:
    MapFactory::instance();
    PstnFactory::instance();
    RtpFactory::instance();
    ModemFactory::instance();
    Mixer::MixerFactory::instance();
    ExtFactory::instance();
    MccFactory::instance();
    EchoFactory::instance();
    VoiceFactory::instance();
    T38SoftFactory::instance();
    IsdnFactory::instance();
    RtpZURKFactory::instance();
    HdlcSlotFactory::instance();
}

int main(int argc, char** argv)
{
    opterr = 1;
    int port = defaultPort;
    bool daemonMode = false;

    // The configuration is read once; what is missing keeps its default (all
    // traces off, every controller address allowed). Access settings that
    // are there but not valid stop the start: listening on every address
    // for anybody is not what they asked for.
    IniFile::File config;
    Control::AccessPolicy access;
    bool accessValid = true;
    if (config.Open(Platform::path(configFile))) {
        traces = TraceCtl();
        traces.Configure(config[cfgTraces]);
        ModemFactory::configured().configure(config[cfgModem]);
        accessValid = Control::ReadAccessPolicy(config, access, std::cerr);
    }

    InstallSignalHandlers();

    int option;
    while ((option = getopt_long(argc, argv, shortOptions, long_options, nullptr)) != -1) {
        switch (option) {
        case 'h':
            usage(0);
        case 'p':
            if (!parsePort(optarg, port)) {
                std::cerr << argv[0] << ": invalid port '" << optarg << "'" << std::endl;
                usage(2);
            }
            break;
        case 'D':
            daemonMode = true;
            break;
        case disableClockOption:
            // The bus clock service is told at once, before any factory exists.
            BusCtl::instance().DisableControl();
            break;
        case '?':
            usage(2);
        default:
            break;
        }
    }
    if (optind < argc) {
        std::cerr << argv[0] << ": unexpected argument '" << argv[optind] << "'" << std::endl;
        usage(2);
    }

    if (print_version) {
        std::cout << "server version: " << Version::current << std::endl;
        std::exit(2);
    }

    if (!accessValid) {
        std::cerr << argv[0] << ": the controller access settings of \"" << Platform::path(configFile)
                  << "\" are not valid: not starting." << std::endl;
        return 1;
    }

    // One gateway at a time: a second one must not touch the board, the
    // port or the first one's pid file. The daemon start writes its own pid
    // into the file once it has one.
    Linux::Run pidFile("server");
    if (pidFile.held_by_other()) {
        std::cerr << argv[0] << ": another gateway is running (\"" << pidFile.path()
                  << "\" is locked): not starting." << std::endl;
        return 1;
    }

    CreateSlotFactories();

    HwMux::instance();

    // The monitoring service, whose agent links start connecting at once:
    MonitoringCtl::instance().Configure(config);

    if (daemonMode) {
        RunDaemon();
        pidFile.update();
    }

    std::cout << "Starting server [" << Version::current << "], port=" << port << std::endl;

    // The command services, in the order every command is offered to them.
    ctrlServer.Bind(&HeartBeatCtl::instance());
    ctrlServer.Bind(&Slots::instance());
    ctrlServer.Bind(&HwTests::instance());
    ctrlServer.Bind(&BusCtl::instance());
    ctrlServer.Bind(&E1Ctl::instance());
    ctrlServer.Bind(&spiCtrl::instance());
    ctrlServer.Bind(&MonitoringCtl::instance());

    ChildWait::Activate();

    Dpc signals;
    signals.Bind(&CheckSignals);
    signals.Activate();

    auto* acceptor = new Control::AcceptorNetCheckConnection(port);
    acceptor->SetAccessPolicy(access);
    if (!ctrlServer.Activate(acceptor)) {
        std::cerr << "the controller server cannot be started: not starting." << std::endl;
        ctrlServer.Deactivate();
        return 1;
    }

    Board::start();

    // A stop asked for during start-up needs no loop at all.
    if (!stopRequested)
        multiplexer.run(true, true);

    ctrlServer.Deactivate();
    return 0;
}

} // namespace Startup
