/*
 * Samples whether a network interface is running and turns the samples into SNMP interface states.
 * updateNetIf asks the current sampler to open, read one interface's flags by index, and close.
 * The current sampler is the installed one, or else a kernel sampler built on first use. The
 * running bit then goes to setNetIfStatus, which keeps the last three samples and recomputes
 * runStatus_, operStatus_ and adminStatus_. The kernel sampler keeps one socket between open() and
 * close(), and that socket is the state flags() depends on.
 */
#include "monitoring/netif_status.h"

#include "core/traces.h"
#include "framework/error.h"
#include "framework/log_rate_limit.h"

#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>

namespace {

class KernelSampler : public NetIfSampler {
public:
    // Appends to out without clearing it and skips entries above lastIndex. The kernel's list ends
    // at the entry with index 0 and no name. The names are copied into strings before the list is
    // freed.
    bool interfaces(int lastIndex, std::vector<Interface>& out) override
    {
        struct if_nameindex* list = if_nameindex();
        if (!list)
            return false;
        for (const struct if_nameindex* entry = list; entry->if_index != 0 || entry->if_name; ++entry)
            if (entry->if_name && int(entry->if_index) <= lastIndex)
                out.push_back(Interface{int(entry->if_index), entry->if_name});
        if_freenameindex(list);
        // Stable, so entries with equal indexes keep the kernel's order.
        std::stable_sort(out.begin(), out.end(),
                         [](const Interface& a, const Interface& b) { return a.index < b.index; });
        return true;
    }

    bool open() override
    {
        // Descriptor 0 is a descriptor like any other: a daemon that closed
        // its standard input may well be given it.
        socket_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        return socket_ >= 0;
    }

    bool flags(int index, std::string& name, unsigned& flags) override
    {
        ifreq request;
        std::memset(&request, 0, sizeof request);
        request.ifr_ifindex = index;
        // SIOCGIFNAME fills ifr_name from the index, and it must come first: SIOCGIFFLAGS on the
        // same request finds the interface by that name.
        if (ioctl(socket_, SIOCGIFNAME, &request) < 0)
            return false;
        // strnlen bounds the copy, because a name that fills all of ifr_name has no terminating
        // zero.
        name.assign(request.ifr_name, strnlen(request.ifr_name, sizeof request.ifr_name));
        if (ioctl(socket_, SIOCGIFFLAGS, &request) < 0)
            return false;
        // Goes through unsigned short so the top bit does not sign-extend: 0x8000 reads as 32768,
        // not 0xFFFF8000.
        flags = static_cast<unsigned short>(request.ifr_flags);
        return true;
    }

    void close() override
    {
        if (socket_ >= 0)
            ::close(socket_);
        // Reset to -1 so a second close() does nothing.
        socket_ = -1;
    }

private:
    int socket_ = -1;
};

// Returned by reference so install() can overwrite the pointer in place; null selects the kernel
// sampler.
NetIfSampler*& installed()
{
    static NetIfSampler* sampler = nullptr;
    return sampler;
}

// The traced failure line: the text, a blank and errno="<system's text>".
void traceFailure(LogRateLimit& limit, const char* what)
{
    Errno error;
    if (!traces.monitoring.internal)
        return;
    if (limit.pass())
        std::clog << what << " errno=\"" << error << "\"" << limit.held() << std::endl;
}

} // namespace

NetIfSampler& NetIfSampler::current()
{
    static KernelSampler kernel;
    NetIfSampler* sampler = installed();
    return sampler ? *sampler : kernel;
}

NetIfSampler* NetIfSampler::install(NetIfSampler* sampler)
{
    NetIfSampler* before = installed();
    installed() = sampler;
    return before;
}

NetIfDataHolder::NetIfDataHolder(int index, const std::string& name) : ifIndex_(index), ifName_(name) {}

bool NetIfDataHolder::updateNetIf()
{
    NetIfSampler& sampler = NetIfSampler::current();
    if (!sampler.open()) {
        traceFailure(failures_, "Error open socket: ");
        return false;
    }
    std::string name;
    unsigned flags = 0;
    bool sampled = sampler.flags(ifIndex_, name, flags);
    if (!sampled)
        traceFailure(failures_, "Error ioctl socket: ");
    // Closed whether or not the read succeeded, so the socket lasts for one sample only.
    sampler.close();
    // The entry keeps the name it was found with: it is watched by its index.
    return sampled && setNetIfStatus((flags & runningFlag) ? 1 : 0);
}

bool NetIfDataHolder::setNetIfStatus(int running)
{
    runSamples_.push_back(running);
    while (runSamples_.size() > samplesKept)
        runSamples_.pop_front();
    int32_t sum = 0;
    for (int32_t sample : runSamples_)
        sum += sample;
    // Two of three decide; the first sample alone always reads down, and two
    // samples must both be up.
    int32_t status = sum >= 2 ? 1 : 0;
    // runStatus_ starts at -1, so the first call always reports a change, even for a down sample.
    bool changed = status != runStatus_;
    runStatus_ = status;
    // In SNMP's ifOperStatus, 1 is up and 2 is down; the admin status copies it.
    operStatus_ = status == 1 ? 1 : 2;
    adminStatus_ = operStatus_;
    return changed;
}
