#include "mediaslots/t38_slot.h"

#include "board/device.h"
#include "board/mcc_driver.h"
#include "framework/child_start.h"
#include "framework/fd.h"
#include "messages/term.h"
#include "platform/paths.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace {

const char* const mccDevice = "/dev/mcc/ctl";
const char* const t38Program = "/usr/local/sbin/t38";
// What a child whose exec failed ends with; its parent sees the low eight
// bits, 237.
const int execFailed = 1005;

// The engine under the path root with `args`, on the channel (`input`); a
// child that cannot execute it ends with `execFailed`.
Child::Program engine(const std::vector<std::string>& args, int input)
{
    Child::Program program;
    program.path = Platform::path(t38Program);
    program.arguments = args;
    program.input = input;
    program.execFailed = execFailed;
    return program;
}

} // namespace

// ---- Slot

T38SoftSlot::T38SoftSlot(int pid_, int channel_) : pid(pid_), channel(channel_)
{
    wait_.Bind(this, &T38SoftSlot::OnT38Terminate);
    wait_.Attach(pid);
}

void T38SoftSlot::PutHeader(std::ostream& os) const
{
    Put(os);
    os << ": ";
}

void T38SoftSlot::IAfterCreate()
{
    OnChangeOutputStream(true);
    OnChangeInputStream(true);
}

bool T38SoftSlot::IBeforeDestroy()
{
    // The slot goes at once; the engine's end is watched on without it, and
    // one that does not end gets SIGKILL after its grace period.
    if (pid >= 1) {
        wait_.Detach();
        Child::stop(pid, SIGTERM, stopGrace);
        pid = -1;
    }
    return true;
}

bool T38SoftSlot::IOnOutputStream()
{
    return true;
}

bool T38SoftSlot::IOnInputStream()
{
    return true;
}

int T38SoftSlot::IGetTransmitChannel()
{
    return channel;
}

int T38SoftSlot::IGetReceiveChannel()
{
    return channel;
}

const char* T38SoftSlot::GetName() const
{
    return "t38 soft";
}

void T38SoftSlot::OnT38Terminate(int status)
{
    if ((status & 0x7F) == 0) {
        PutHeader(std::clog);
        std::clog << "t38 daemon terminated with code=" << ((status >> 8) & 0xFF) << std::endl;
    } else if ((status & 0xFF) != 0x7F) {
        PutHeader(std::clog);
        std::clog << "t38 daemon terminated by signal=" << (status & 0x7F) << std::endl;
    }
    pid = -1;
    OnAbort(status);
}

// ---- Factory

T38SoftFactory& T38SoftFactory::instance()
{
    static T38SoftFactory factory;
    return factory;
}

const char* T38SoftFactory::GetName() const
{
    return "T.38 soft";
}

void T38SoftFactory::PutHeader(std::ostream& os) const
{
    os << "t38soft: ";
}

bool T38SoftFactory::Arguments(const LGCP::T38Soft& params, std::vector<std::string>& args)
{
    const TERM::HostAddress& dhost = params.get_dhost();
    const std::string iaddr = dhost.get_iaddr();
    char remote[RemoteSize];
    int length = std::snprintf(remote, sizeof remote, "%s/%d/%d", iaddr.c_str(), int(dhost.get_port().getValue()),
                               int(params.get_shost().get_port().getValue()));
    if (length < 0 || size_t(length) >= sizeof remote || iaddr.size() != std::char_traits<char>::length(iaddr.c_str()))
        return false;
    args = {t38Program, "--child", "--remote", remote};
    // Index 30 is the last entry before the closing null.
    for (const ASN1::IA5String& arg : params.get_args()) {
        if (args.size() > MaxArgs - 2)
            break;
        args.push_back(arg);
    }
    return true;
}

Slot* T38SoftFactory::INewSlot(const LGCP::CreateParams& params)
{
    const LGCP::T38Soft* t38 = params.find_t38soft();
    if (!t38)
        return nullptr;
    // Checked before the channel is touched: a cut address would send the
    // engine to some other peer.
    std::vector<std::string> args;
    if (!Arguments(*t38, args)) {
        PutHeader(std::cerr);
        std::cerr << "remote address does not fit the engine's command line: "
                  << Slot::LogText(t38->get_dhost()) << std::endl;
        return nullptr;
    }

    Fd fd(Board::open(mccDevice, O_RDWR));
    if (!fd) {
        int error = errno;
        PutHeader(std::cerr);
        std::cerr << "T38SoftFactory::INewSlot - FAIL to open </dev/mcc/ctl> [" << error << "]" << std::endl;
        return nullptr;
    }
    mcc_alloc_params alloc{MCC_TYPE_TRANSPARENT, uint32_t(t38->get_rx_packet_size().getValue()), 0,
                           uint32_t(t38->get_rx_threshold().getValue()), uint32_t(t38->get_tx_threshold().getValue())};
    if (Board::ioctl(fd.lowlevel_fd(), MCC_ALLOCATE, &alloc) < 0) {
        int error = errno;
        PutHeader(std::cerr);
        std::cerr << "T38SoftFactory::INewSlot - FAIL to ioctl MCC_ALLOCATE [" << error << "]" << std::endl;
        return nullptr;
    }
    int channel = Board::ioctl(fd.lowlevel_fd(), MCC_TIMESLOT, nullptr);
    if (channel < 0) {
        int error = errno;
        PutHeader(std::cerr);
        std::cerr << "T38SoftFactory::INewSlot - FAIL to ioctl MCC_TIMESLOT [" << error << "]" << std::endl;
        return nullptr;
    }

    PutHeader(std::clog);
    std::clog << "args for run t38 daemon:" << std::endl;
    for (size_t i = 0; i < args.size(); ++i) {
        PutHeader(std::clog);
        // The controller's own arguments are its values: through the masking.
        std::clog << "arg[" << i << "]="
                  << (i < 4 ? ASN1::logEscaped(args[i]) : Slot::LogText(t38->get_args()[i - 4])) << std::endl;
    }

    pid_t pid = Child::start(engine(args, fd.lowlevel_fd()));
    if (pid < 0)
        return nullptr;
    PutHeader(std::clog);
    std::clog << "t38 daemon[" << pid << "] successfully started" << std::endl;
    return new T38SoftSlot(pid, channel);
}

void T38SoftFactory::Query(LGCP::Resources& resources)
{
    resources.set_t38_instances(QueryNumOfInstances());
}

int T38SoftFactory::QueryNumOfInstances()
{
    // The loop waits for the answer, but not for longer than the bound: an
    // engine that never answers would stop the whole gateway.
    Child::Answer answer = Child::firstLine(engine({t38Program, "--num-of-instances"}, -1), 31, queryWait_);
    switch (answer.outcome) {
    case Child::Answer::NotStarted:
        std::clog << "t38 daemon not found!" << std::endl;
        return 0;
    case Child::Answer::TimedOut:
        std::clog << "t38: no answer within " << queryWait_ << " ms, killed" << std::endl;
        [[fallthrough]];
    case Child::Answer::Silent:
        std::clog << "t38: can't detect T38 resources" << std::endl;
        return 0;
    case Child::Answer::Answered:
        break;
    }
    return std::atoi(answer.line.c_str());
}
