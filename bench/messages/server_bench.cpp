// The controller-command server's own cost for one ping: PER decoding of the
// frame into a message, the heartbeat's handling, and PER encoding of the
// success response, handed to a link that drops it (no controller is
// connected), so that neither socket nor loop is timed.
#include <iterator>
#include <vector>

#include <benchmark/benchmark.h>

#include "asn1/coder_env.h"
#include "control/service.h"
#include "core/ctrl_server.h"
#include "core/heartbeat.h"

namespace {

class SilentLink : public Control::Service {
public:
    SilentLink() { SetLog(false); }

protected:
    bool ImplActivate() override { return true; }
    void ImplDeactivate() override {}
    void ImplOnDisconnect() override {}
};

void ServerPing(benchmark::State& state)
{
    LGCP::Message ping;
    ping.set_seq(1);
    ping.set_pdu().select_command().select_ping();
    ASN1::CoderEnv env(ASN1::CoderEnv::PER);
    std::vector<char> frame;
    ASN1::encode(ping, &env, std::back_inserter(frame));

    HeartBeatCtl heartbeat;
    CtrlSrv::Server server;
    server.Bind(&heartbeat);
    server.Activate(new SilentLink);
    for (auto _ : state)
        server.OnMessage(frame.data(), int(frame.size()));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ServerPing);

} // namespace
