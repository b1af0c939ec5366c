#ifndef KELVORD_TESTS_MONITORING_HOLDER_SUPPORT_H
#define KELVORD_TESTS_MONITORING_HOLDER_SUPPORT_H

// The status holder on a path root of the test's own, with the network
// interfaces of a stand-in sampler instead of the machine's.

#include "core/traces.h"
#include "monitoring/data_holder.h"
#include "monitoring/netif_status.h"
#include "tests/framework/test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace monitoringtest {

// Interfaces and flags as the test sets them; a failure is given with its
// error number.
class FakeSampler : public NetIfSampler {
public:
    FakeSampler() : before_(NetIfSampler::install(this)) {}
    ~FakeSampler() override { NetIfSampler::install(before_); }

    bool interfaces(int lastIndex, std::vector<Interface>& out) override
    {
        for (const auto& [index, name] : names)
            if (index <= lastIndex)
                out.push_back(Interface{index, name});
        return true;
    }
    bool open() override
    {
        ++opens;
        errno = openError;
        return openError == 0;
    }
    bool flags(int index, std::string& name, unsigned& flags) override
    {
        auto found = flagsOf.find(index);
        if (found == flagsOf.end() || !names.count(index)) {
            errno = ENODEV;
            return false;
        }
        name = names[index];
        flags = found->second;
        return true;
    }
    void close() override { ++closes; }

    std::map<int, std::string> names;
    std::map<int, unsigned> flagsOf;
    int openError = 0;
    int opens = 0;
    int closes = 0;

private:
    NetIfSampler* before_;
};

// Turns the monitoring trace on for the life of the object.
class ScopedTrace {
public:
    ScopedTrace() : saved_(traces.monitoring.internal) { traces.monitoring.internal = true; }
    ~ScopedTrace() { traces.monitoring.internal = saved_; }

private:
    bool saved_;
};

class HolderTest : public ::testing::Test {
protected:
    HolderTest() : rootGuard(root.path())
    {
        std::filesystem::create_directories(root.path() + "/var");
        sampler.names = {{1, "lo"}, {2, "eth0"}};
        sampler.flagsOf = {{1, 0x49}, {2, 0x1043}};
    }

    MonitoringDataHolder& holder()
    {
        if (!made)
            made = std::make_unique<MonitoringDataHolder>();
        return *made;
    }

    // The path under the test's root of the system path `absolute`.
    std::string at(const std::string& absolute) const { return root.path() + absolute; }
    std::string read(const std::string& absolute) const { return testsupport::readFile(at(absolute)); }
    bool exists(const std::string& absolute) const
    {
        std::error_code ignored;
        return std::filesystem::exists(std::filesystem::symlink_status(at(absolute), ignored));
    }
    // Top-level entries of "/var/monitoring/", sorted.
    std::vector<std::string> topLevel() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(at("/var/monitoring")))
            names.push_back(entry.path().filename().string() + (entry.is_directory() ? "/" : ""));
        std::sort(names.begin(), names.end());
        return names;
    }

    testsupport::TempDir root;
    testsupport::ScopedRoot rootGuard;
    FakeSampler sampler;
    std::unique_ptr<MonitoringDataHolder> made;
};

} // namespace monitoringtest

#endif
