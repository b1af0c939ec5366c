#ifndef KELVORD_TESTS_CORE_SERVER_FIXTURE_H
#define KELVORD_TESTS_CORE_SERVER_FIXTURE_H

#include "control/service.h"
#include "core/ctrl_server.h"
#include "core/heartbeat.h"
#include "framework/multiplexer.h"
#include "tests/core/controller_support.h"
#include "tests/core/pair_link.h"

#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

namespace testsupport {

// A service that does what the test tells it and notes what it was offered:
// "A query" for a command, "A signal abort" for another service's signal.
class Scripted : public CtrlSrv::Service {
public:
    using Behaviour = std::function<bool(Scripted&, const LGCP::Command&)>;

    Scripted(const char* name, std::vector<std::string>& notes) : name_(name), notes_(notes) {}

    void OnConnect() override { notes_.push_back(name_ + " connect"); }
    void OnDisconnect() override { notes_.push_back(name_ + " disconnect"); }
    bool OnCommand(const LGCP::Command& command) override
    {
        notes_.push_back(name_ + " " + command.getSelectionName());
        return behaviour ? behaviour(*this, command) : false;
    }
    void OnSignal(const LGCP::Signal& signal) override
    {
        notes_.push_back(name_ + " signal " + (signal.currentSelection() < 0 ? "(none)" : signal.getSelectionName()));
    }

    Behaviour behaviour;

private:
    std::string name_;
    std::vector<std::string>& notes_;
};

inline LGCP::Signal abortSignal()
{
    LGCP::Signal signal;
    signal.select_abort(1);
    return signal;
}

// A server with the heartbeat and two scripted services, A and B, in that
// bind order, and a controller connected to it.
struct ServerFixture {
    ServerFixture()
    {
        server.Bind(&heartbeat);
        server.Bind(&a);
        server.Bind(&b);
        link = new PairLink;
        server.Activate(link);
        controller = link->Connect();
        notes.clear();
    }

    // Sends the messages (texts of controller_support.h), lets the loop run,
    // and gives the texts of the frames the gateway sent meanwhile.
    std::vector<std::string> exchange(const std::vector<std::string>& messages)
    {
        for (const std::string& message : messages) {
            std::string bytes = frame(message);
            EXPECT_EQ(::write(controller.lowlevel_fd(), bytes.data(), bytes.size()), ssize_t(bytes.size()));
        }
        return received();
    }

    std::vector<std::string> received()
    {
        for (int i = 0; i < 3; ++i)
            multiplexer.pass(0);
        char buffer[4096];
        ssize_t count;
        while ((count = ::read(controller.lowlevel_fd(), buffer, sizeof buffer)) > 0)
            stream.append(buffer, size_t(count));
        std::vector<std::string> texts;
        for (const std::string& payload : takeFrames(stream))
            texts.push_back(describe(payload));
        return texts;
    }

    std::vector<std::string> takeNotes() { return std::exchange(notes, {}); }

    // Declared before the server, which still calls them when it goes.
    std::vector<std::string> notes;
    HeartBeatCtl heartbeat;
    Scripted a{"A", notes};
    Scripted b{"B", notes};
    CtrlSrv::Server server;
    PairLink* link = nullptr;
    Fd controller;
    std::string stream;
};

} // namespace testsupport

#endif
