/*
 * Sets up a DSP modem only when a stream first starts, then runs either a data call or a fax on
 * it. InitModem opens the modem device and hands the descriptor to setUp, which allocates the
 * modem and reads its timeslot and parameters. Only when setUp succeeds does InitModem keep the
 * descriptor in device_ and record modemId_ and timeslot_; later stream starts check modemId_ and
 * do nothing more. A data call is answered or originated and passed to the PPP daemon. A fax
 * closes device_ and forks a sender or receiver, whose exit on_fax_terminate turns into accounting
 * and an abort. Each failed step goes through fail for the log and OnAbort with errno.
 */
#include "mediaslots/modem_dsp_slot.h"

#include "board/device.h"
#include "board/device_paths.h"
#include "board/modem_driver.h"
#include "framework/clock.h"
#include "mediaslots/modem_factory.h"
#include "messages/base.h"
#include "platform/paths.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <iostream>

DspModemSlot::DspModemSlot(const TERM::ModemParams& params) : ModemSlot(params) {}

DspModemSlot::~DspModemSlot() = default;

void DspModemSlot::unbind()
{
    GetSlotFactory().ReleaseModemSlot(this);
}

bool DspModemSlot::IOnOutputStream()
{
    InitModem();
    return true;
}

bool DspModemSlot::IOnInputStream()
{
    InitModem();
    return true;
}

void DspModemSlot::fail(const char* text, int error)
{
    PutHeader(std::cerr);
    std::cerr << text << std::strerror(error) << std::endl;
}

// Steps 2 to 6 on the set-up's descriptor; false when one aborted (it has
// been logged and signalled).
bool DspModemSlot::setUp(Fd& device)
{
    int fd = device.lowlevel_fd();
    // The modem id and timeslot are stored in the members only at the very end, so an abort in any
    // step leaves modemId_ at -1 and the next stream start repeats the whole set-up.
    int id = Board::ioctlValue(fd, MDM_ALLOCATE, 0);
    if (id < 0) {
        int error = errno;
        fail("insufficient resources : ", error);
        OnAbort(error);
        return false;
    }
    int timeslot = Board::ioctlValue(fd, MDM_GET_TIMESLOT, 0);
    if (timeslot < 0) {
        int error = errno;
        fail("get timeslot fail : ", error);
        OnAbort(error);
        return false;
    }
    if (const auto* ddm = params().find_ddm()) {
        // The value starts at 0 and gets one bit ORed in per listed mode, e.g. ddmV110 and ddm7BIT
        // give MDM_DDM_V110 | MDM_DDM_7BIT; a repeated mode just sets the same bit again.
        mdm_request request{id, 0};
        // V.120 has no bit of its own.
        for (const TERM::DigitalDataModeEnum& mode : *ddm) {
            if (mode == TERM::DigitalDataModeEnum::ddmV110)
                request.value |= MDM_DDM_V110;
            else if (mode == TERM::DigitalDataModeEnum::ddm8BIT)
                request.value |= MDM_DDM_8BIT;
            else if (mode == TERM::DigitalDataModeEnum::ddm7BIT)
                request.value |= MDM_DDM_7BIT;
        }
        if (Board::ioctl(fd, MDM_SET_DDM, &request) < 0) {
            int error = errno;
            fail("set DDM failed : ", error);
            OnAbort(error);
            return false;
        }
    }
    mdm_request reset{id, -1};
    // A failed reset is only logged, and set-up goes on to the parameters.
    if (Board::ioctl(fd, MDM_RESET_DMP, &reset) < 0)
        fail("reset dmp parameters failed : ", errno);
    if (const auto* dmp = params().find_dmp()) {
        for (const TERM::DDModemParam& param : *dmp) {
            mdm_param_request request{id, int32_t(param.get_offset().getValue()), int32_t(param.get_value().getValue())};
            // A failing parameter never stops the loop, and its log line is written only when
            // paramFailures_ lets it pass.
            if (Board::ioctl(fd, MDM_SET_DMP, &request) < 0 && paramFailures_.pass()) {
                int error = errno;
                PutHeader(std::cerr);
                std::cerr << "set dmp parameter " << "index=" << uint32_t(request.offset)
                          << " value=" << uint32_t(request.value) << " failed : " << std::strerror(error)
                          << paramFailures_.held() << std::endl;
            }
        }
    }
    modemId_ = id;
    timeslot_ = timeslot;
    return true;
}

void DspModemSlot::InitModem()
{
    if (modemId_ >= 0)
        return;
    // The device is opened read-only, and the Fd closes it on every early return below.
    Fd device(Board::open(GetModemDevName(), O_RDONLY));
    if (!device.is_valid()) {
        int error = errno;
        fail("fail to open device: ", error);
        OnAbort(error);
        return;
    }
    // An abort closes the descriptor, which gives the modem back.
    if (!setUp(device))
        return;
    // Moving the descriptor into device_ is what keeps the modem; only after that are both streams
    // reported as started.
    device_ = std::move(device);
    OnChangeOutputStream(true);
    OnChangeInputStream(true);

    const TERM::ModemParams& modem = params();
    bool originate = modem.originate_isPresent();
    if (!modem.fax_isPresent()) {
        // The PPP line is named from the id, e.g. id 3 gives /dev/mdm3.
        std::string line = "/dev/mdm" + std::to_string(modemId_);
        mdm_request call{modemId_, -1};
        if (Board::ioctl(device_.lowlevel_fd(), originate ? MDM_ORIGINATE : MDM_ANSWER, &call) < 0) {
            int error = errno;
            fail(originate ? "originate failed : " : "answer failed : ", error);
            OnAbort(error);
            return;
        }
        pppd_exec(line.c_str(), originate ? originateOptions : answerOptions);
        return;
    }
    // For a fax, execargs picks the sender whatever the direction. Without execargs, answering
    // runs the receiver, while originating leaves the transfer to MDM_FAX_ORIGINATE on device_,
    // which stays open.
    if (modem.execargs_isPresent()) {
        RunFaxSender();
    } else if (!originate) {
        RunFaxReceiver();
    } else {
        mdm_request call{modemId_, -1};
        if (Board::ioctl(device_.lowlevel_fd(), MDM_FAX_ORIGINATE, &call) < 0) {
            int error = errno;
            fail("originate failed : ", error);
            OnAbort(error);
        }
    }
}

std::vector<std::string> DspModemSlot::faxSenderArguments(int& error) const
{
    // programPath sets error when the program is refused, and an empty list is returned then.
    std::string program = programPath(faxSender, error);
    if (error)
        return {};
    std::vector<std::string> arguments{program, "-m", std::to_string(modemId_)};
    if (const auto* execargs = params().find_execargs()) {
        for (const auto& argument : *execargs) {
            // The list stops growing once it holds 3 + 60 = 63 entries, so any further execargs
            // are dropped without a log line.
            if (arguments.size() >= 3 + maxFaxArguments)
                break;
            arguments.push_back(argument);
        }
    }
    return arguments;
}

std::vector<std::string> DspModemSlot::faxReceiverArguments(const std::string& file) const
{
    return {Platform::path(faxReceiver), "-m", std::to_string(modemId_), "receive", Platform::path(file)};
}

std::string DspModemSlot::receivedFaxName()
{
    Mux::timeval now;
    Mux::mux_gettimeofday(now);
    time_t seconds = now.tv_sec;
    tm local;
    char name[64] = "";
    // If localtime_r fails, strftime is skipped and the returned name is empty.
    if (::localtime_r(&seconds, &local))
        std::strftime(name, sizeof name, receivedFaxFormat, &local);
    return name;
}

void DspModemSlot::RunFaxSender()
{
    // The program opens the modem itself.
    device_.close();
    int error = 0;
    std::vector<std::string> arguments = faxSenderArguments(error);
    if (error) {
        OnAbort(error);
        return;
    }
    startFax(std::move(arguments), 0, "executing fax transfer", "fax transfer executed");
}

void DspModemSlot::RunFaxReceiver()
{
    device_.close();
    // The name is taken when the receiver starts, from the loop's time of day.
    unsigned delay = Slot::GetSlotFactory() ? GetSlotFactory().settings().faxReceiverDelay
                                            : ModemSettings().faxReceiverDelay;
    startFax(faxReceiverArguments(receivedFaxName()), delay, "executing", "fax receiver executed");
}

void DspModemSlot::startFax(std::vector<std::string> arguments, unsigned delayMs, const char* banner,
                            const char* executed)
{
    pid_t pid = spawn(std::move(arguments), delayMs, banner);
    if (pid < 0) {
        // A negative pid means the fork failed; errno is read at once, before logging can change
        // it.
        int forkError = errno;
        fail("vfork fail: ", forkError);
        OnAbort(forkError);
        return;
    }
    // on_fax_terminate is called with the wait status when the child exits.
    watchChild(pid, this, &DspModemSlot::on_fax_terminate);
    PutHeader(std::clog);
    std::clog << executed << " modem=" << modemId_ << " ts=" << timeslot_ << std::endl;
}

void DspModemSlot::on_fax_terminate(int status)
{
    PutHeader(std::clog);
    std::clog << "fax terminated with code " << status << std::endl;
    // In the usual wait status layout, a nonzero low byte means a signal ended the program.
    if (status & 0xff) {
        PutHeader(std::clog);
        std::clog << "fax transfer failed" << std::endl;
    }
    // The programs tell the pages by their exit code.
    int pages = (status >> 8) & 0xff;
    PutHeader(std::clog);
    std::clog << "pages received: " << pages << std::endl;
    TERM::MdmAccounting accounting;
    accounting.set_octetsIn().set_high(0);
    // The pages go out as octetsIn, e.g. status 0x0500 (exit code 5) gives high 0 and low 5.
    accounting.set_octetsIn().set_low(pages);
    OnModem(TERM::ModemProceeding(TERM::ModemProceeding::acct::id, accounting));
    // The abort carrying the raw status is sent only when childEnded() returns false.
    if (!childEnded())
        OnAbort(status);
}
