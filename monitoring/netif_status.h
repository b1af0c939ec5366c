#ifndef KELVORD_MONITORING_NETIF_STATUS_H
#define KELVORD_MONITORING_NETIF_STATUS_H

#include "framework/log_rate_limit.h"

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

// Where the network interfaces and their flags come from: the kernel, or a
// test's stand-in. The kernel's is asked through if_nameindex() and a plain
// datagram socket, which any user may open; a raw packet socket would need
// privilege for the same two answers.
class NetIfSampler {
public:
    struct Interface {
        int index;
        std::string name;
    };

    virtual ~NetIfSampler() = default;

    // The interfaces with an index of at most `lastIndex`, in index order;
    // false (with errno set) when the list cannot be read.
    virtual bool interfaces(int lastIndex, std::vector<Interface>& out) = 0;

    // Opens whatever the samples need; false (with errno set) when it cannot.
    virtual bool open() = 0;
    // The name and the interface flags of the interface `index`; false (with
    // errno set) when either cannot be read. Only between open() and close().
    virtual bool flags(int index, std::string& name, unsigned& flags) = 0;
    virtual void close() = 0;

    // The sampler in use: the installed one, else the kernel's.
    static NetIfSampler& current();
    // Installs `sampler` (null: the kernel's again) and returns the one that
    // was installed before.
    static NetIfSampler* install(NetIfSampler* sampler);
};

// One network interface found at start-up, its running flag filtered over
// the last three samples (a majority decides, so a single sample cannot make
// it flap), and the SNMP interface states derived from it.
class NetIfDataHolder {
public:
    // The interface flag that is sampled (IFF_RUNNING).
    static constexpr unsigned runningFlag = 0x40;
    static constexpr size_t samplesKept = 3;

    NetIfDataHolder(int index, const std::string& name);

    // Takes one sample of the interface's running flag and tells whether the
    // filtered status changed. A failure to sample changes nothing.
    bool updateNetIf();
    // Adds one sample (0 or 1) and tells whether the filtered status changed.
    bool setNetIfStatus(int running);

    int32_t runStatus() const { return runStatus_; }
    int32_t operStatus() const { return operStatus_; }
    int32_t adminStatus() const { return adminStatus_; }
    const std::deque<int32_t>& runSamples() const { return runSamples_; }
    int32_t ifIndex() const { return ifIndex_; }
    const std::string& ifName() const { return ifName_; }

private:
    int32_t runStatus_ = -1;
    int32_t operStatus_ = 2;
    int32_t adminStatus_ = 2;
    std::deque<int32_t> runSamples_;
    int32_t ifIndex_;
    std::string ifName_;
    // The failed samples, traced.
    LogRateLimit failures_;
};

#endif
