/*
 * Tests the command server through ServerFixture, which plays the controller over a link. The
 * fixture sends texts written in the controller notation and returns the texts of the frames sent
 * back, while Scripted services A and B write down what they were offered as notes. Row tables
 * check how each command is offered, claimed and answered once with its seq and slot, and how
 * deferred answers and signals inside and outside a command behave. Further tests cover the
 * rate-limited lines for frames that fail to decode or encode, a service used before binding, and
 * the connect and loss notices. A manual clock makes the one-second log limit deterministic.
 */
#include "core/ctrl_server.h"

#include "asn1/value_notation.h"
#include "framework/manual_clock.h"
#include "messages/term.h"
#include "tests/core/server_fixture.h"
#include "tests/framework/test_support.h"

#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

namespace {

using testsupport::Capture;
using testsupport::Scripted;
using testsupport::ServerFixture;
using Strings = std::vector<std::string>;
using Cause = LGCP::ErrorCause;

// Lets a row's behaviour answer inside the offer and still return true, so the claim ends the
// offer and B never sees the command.
bool claimWith(Scripted& service, std::function<void(Scripted&)> answer)
{
    answer(service);
    return true;
}

// What reaches the wire for each behaviour of the services. The heartbeat is
// bound first and claims ping; A and B decline unless the row scripts A.
TEST(CtrlServer, AnswersEveryCommandOnceWithItsSeqAndSlot)
{
    // A null a means A declines. Here in is what the controller sends, out is what it gets back,
    // and offered lists the notes. The error field is a substring stderr must contain; the empty
    // default is found in any text.
    struct Row {
        const char* what;
        Scripted::Behaviour a;
        Strings in;
        Strings out;
        Strings offered;
        const char* error = "";
    } rows[] = {
        {"ping without seq", nullptr, {"ping"}, {"success"}, {}},
        {"ping with seq and slot", nullptr, {"seq 7 slot 5 ping"}, {"seq 7 slot 5 success"}, {}},
        {"nobody claims", nullptr, {"seq 8 slot 3 query"}, {"seq 8 slot 3 error unexpectedMsgType"},
         {"A query", "B query"}},
        {"the first claim ends the offer",
         [](Scripted& s, const LGCP::Command&) { return claimWith(s, [](Scripted& s) { s.Success(); }); },
         {"seq 1 query"}, {"seq 1 success"}, {"A query"}},
        {"claimed and failed",
         [](Scripted& s, const LGCP::Command&) {
             // The claiming service answers with an error, and the error goes out carrying the
             // command's seq and slot.
             return claimWith(s, [](Scripted& s) { s.Error(Cause::slotNotExists); });
         },
         {"seq 2 slot 5 destroy"}, {"seq 2 slot 5 error slotNotExists"}, {"A destroy"}},
        {"claimed and never answered", [](Scripted&, const LGCP::Command&) { return true; }, {"seq 3 query"},
         {"seq 3 error internal"}, {"A query"}, "software error: server do NOT send ack!!!"},
        {"success twice sends one",
         [](Scripted& s, const LGCP::Command&) {
             return claimWith(s, [](Scripted& s) {
                 // The second Success is dropped, so the controller gets a single success.
                 s.Success();
                 s.Success();
             });
         },
         {"seq 4 query"}, {"seq 4 success"}, {"A query"}},
        {"an error still follows a success, but once",
         [](Scripted& s, const LGCP::Command&) {
             return claimWith(s, [](Scripted& s) {
                 // After a success the first error still goes out, but the later error and the
                 // second success are dropped.
                 s.Success();
                 s.Error(Cause::busError);
                 s.Error(Cause::internal);
                 s.Success();
             });
         },
         {"seq 5 query"}, {"seq 5 success", "seq 5 error busError"}, {"A query"}},
        {"a deferred answer is no missing answer",
         [](Scripted& s, const LGCP::Command&) {
             // A deferral leaves the answer for later, so nothing is sent and no missing answer is
             // reported.
             return claimWith(s, [](Scripted& s) { s.delayResponse(); });
         },
         {"seq 6 slot 2 destroy"}, {}, {"A destroy"}},
        {"an error still follows a deferral",
         [](Scripted& s, const LGCP::Command&) {
             return claimWith(s, [](Scripted& s) {
                 s.delayResponse();
                 s.Error(Cause::internal);
             });
         },
         {"seq 6 destroy"}, {"seq 6 error internal"}, {"A destroy"}},
        {"a signal during a command carries its slot",
         [](Scripted& s, const LGCP::Command&) {
             return claimWith(s, [](Scripted& s) {
                 // A signal without a slot takes the running command's slot 5, while the explicit
                 // 9 stays 9; only B is offered them, never A, the sender.
                 s.SendSignal(testsupport::abortSignal());
                 s.SendSignal(9, testsupport::abortSignal());
                 s.Success();
             });
         },
         {"seq 1 slot 5 query"}, {"slot 5 signal abort", "slot 9 signal abort", "seq 1 slot 5 success"},
         {"A query", "B signal abort", "B signal abort"}},
        {"a response from the controller", nullptr, {"seq 4 success"}, {"seq 4 error unexpectedMsgType"}, {}},
        {"a signal from the controller", nullptr, {"seq 5 slot 3 signal abort"}, {"seq 5 error unexpectedMsgType"},
         {}},
        {"slot 1024", nullptr, {"seq 6 slot 1024 query"}, {"seq 6 error invalidSlot"}, {}},
        {"slot 1023 is a slot", nullptr, {"slot 1023 ping"}, {"slot 1023 success"}, {}},
        {"a frame that does not decode", nullptr, {"bytes FF FF FF"}, {}, {},
         "ctrl [10.0.0.9:4000]: receive fail: decode error!\n msg: FF FF FF \n"},
        {"an empty frame", nullptr, {"bytes"}, {}, {}, "receive fail: decode error!"},
        {"frames in a row", nullptr, {"seq 1 ping", "bytes 00", "seq 2 query", "ping"},
         {"seq 1 success", "seq 2 error unexpectedMsgType", "success"}, {"A query", "B query"}},
    };
    // A fresh fixture per row keeps one row's notes, link and answers out of the next.
    for (Row& row : rows) {
        SCOPED_TRACE(row.what);
        ServerFixture fixture;
        fixture.a.behaviour = row.a;
        Capture errors(std::cerr);
        EXPECT_EQ(fixture.exchange(row.in), row.out);
        EXPECT_EQ(fixture.takeNotes(), row.offered);
        EXPECT_NE(errors.text().find(row.error), std::string::npos) << errors.text();
    }
}

// A controller that sends frames which do not decode as fast as it can gets
// about a line a second, and is still answered.
TEST(CtrlServer, RateLimitsTheLineOfAnUndecodableFrame)
{
    Mux::ManualClock clock;
    ServerFixture fixture;
    Capture errors(std::cerr);
    // Only the first of 200 undecodable frames is logged. After one second, the next line counts
    // the 199 held back, and every ping is still answered.
    Strings garbage(200, "bytes FF FF");
    garbage.push_back("seq 1 ping");
    EXPECT_EQ(fixture.exchange(garbage), Strings{"seq 1 success"});
    clock.advance(1000);
    EXPECT_EQ(fixture.exchange({"bytes 80", "seq 2 ping"}), Strings{"seq 2 success"});
    EXPECT_EQ(errors.text(), "ctrl [10.0.0.9:4000]: receive fail: decode error!\n msg: FF FF \n"
                             "ctrl [10.0.0.9:4000]: receive fail: decode error! (199 similar lines held back)\n"
                             " msg: 80 \n");
}

TEST(CtrlServer, AnswersADeferredCommandWithItsOwnSeqAndSlotWhateverCameBetween)
{
    struct Row {
        const char* what;
        const char* deferred;
        const char* answer;
    } rows[] = {
        {"with seq", "seq 6 slot 2 destroy", "seq 6 slot 2 success"},
        // The next command's seq must not leak into it.
        {"without seq", "slot 2 destroy", "slot 2 success"},
        {"without slot", "seq 6 destroy", "seq 6 success"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ServerFixture fixture;
        // The deferred command's seq and slot are captured during the offer. The ping that passes
        // between them must not change them, and an answer without seq stays without one.
        CtrlSrv::Seq kept;
        unsigned slot = 0;
        fixture.a.behaviour = [&](Scripted& s, const LGCP::Command& command) {
            if (!command.destroy_isSelected())
                return false;
            kept = s.delayResponse();
            slot = s.GetSlot();
            return true;
        };
        EXPECT_EQ(fixture.exchange({row.deferred, "seq 9 slot 7 ping"}), Strings{"seq 9 slot 7 success"});
        fixture.a.delayedSuccess(slot, kept);
        EXPECT_EQ(fixture.received(), Strings{row.answer});
    }
}

TEST(CtrlServer, SendsASignalFromOutsideACommandWithoutSlotUnlessGiven)
{
    ServerFixture fixture;
    fixture.a.behaviour = [](Scripted& s, const LGCP::Command&) { return claimWith(s, [](Scripted& s) { s.Success(); }); };
    EXPECT_EQ(fixture.exchange({"seq 1 slot 5 query"}), Strings{"seq 1 slot 5 success"});
    fixture.takeNotes();

    // Once the command has finished, the service has no slot, so a signal sent now carries a slot
    // only when one is given.
    EXPECT_EQ(fixture.a.GetSlot(), CtrlSrv::NoSlot);
    EXPECT_FALSE(fixture.a.IsSlotPresent());
    fixture.b.SendSignal(testsupport::abortSignal());
    fixture.b.SendSignal(12, testsupport::abortSignal());
    EXPECT_EQ(fixture.received(), (Strings{"signal abort", "slot 12 signal abort"}));
    // Offered to every other service, never back to the sender.
    EXPECT_EQ(fixture.takeNotes(), (Strings{"A signal abort", "A signal abort"}));
}

// A message that cannot be encoded is not sent; the line about it names its
// kind, never its values, and comes at most once a second however often the
// same values fail again.
TEST(CtrlServer, LogsOneRateLimitedLineNamingTheKindOfAMessageThatDoesNotEncode)
{
    Mux::ManualClock clock;
    ServerFixture fixture;
    LGCP::Signal signal;
    // The line may name the choice path and the slot, but never this username, with its embedded
    // newline, or the password.
    TERM::MdmRequestUserAuth& auth = signal.select_modemProceeding().select_auth();
    auth.set_username("alice\nforged");
    auth.set_password("hunter2");
    Capture errors(std::cerr);
    // A slot number out of range is what makes it fail here.
    for (int i = 0; i < 200; ++i)
        fixture.a.SendSignal(5000, signal);
    clock.advance(1000);
    // A message the value writer could not finish either.
    fixture.a.SendSignal(LGCP::Signal());
    // A write after the failed value writer proves stderr still prints normally.
    std::cerr << "still writing" << std::endl;

    EXPECT_EQ(fixture.received(), Strings{});
    EXPECT_EQ(errors.text(),
              "ctrl [10.0.0.9:4000]: send fail: encode error! signal modemProceeding auth slot 5000\n"
              "ctrl [10.0.0.9:4000]: send fail: encode error! signal (199 similar lines held back)\n"
              "still writing\n");
}

TEST(CtrlServer, ReportsAServiceUsedBeforeItIsBoundAndAMissingLink)
{
    std::vector<std::string> notes;
    // The service belongs to no server, so each call reports the missing connection, GetSlot gives
    // NoSlot, and a deferral yields no seq.
    Scripted unbound("U", notes);
    Capture errors(std::cerr);
    unbound.Success();
    unbound.SendSignal(testsupport::abortSignal());
    EXPECT_EQ(unbound.GetSlot(), CtrlSrv::NoSlot);
    EXPECT_FALSE(unbound.delayResponse().present);
    bool connected = true;
    EXPECT_FALSE(unbound.CheckServerConnection(connected));
    std::string text = errors.text();
    EXPECT_NE(text.find("CtrlSrv::Service error! service not connected to server.\n"), std::string::npos);

    CtrlSrv::Server server;
    // Bound to a server that has no link, the service still reports no connection, and a send
    // names a null link.
    server.Bind(&unbound);
    EXPECT_FALSE(unbound.CheckServerConnection(connected));
    unbound.SendSignal(testsupport::abortSignal());
    EXPECT_NE(errors.text().find("ctrl [null]: send fail: Service not attached!\n"), std::string::npos);
}

TEST(CtrlServer, TellsEveryServiceOfEachConnectAndLossAndOfItsOwnDeactivation)
{
    ServerFixture fixture;
    bool connected = false;
    EXPECT_TRUE(fixture.a.CheckServerConnection(connected));
    EXPECT_TRUE(connected);

    // The heartbeat drops the controller: the loss reaches the services on a later pass.
    fixture.server.OnHeartbeatTimeout();
    fixture.received();
    EXPECT_EQ(fixture.takeNotes(), (Strings{"A disconnect", "B disconnect"}));
    EXPECT_TRUE(fixture.a.CheckServerConnection(connected));
    EXPECT_FALSE(connected);

    // Reconnecting the controller brings a connect notice to every service.
    fixture.controller = fixture.link->Connect();
    EXPECT_EQ(fixture.takeNotes(), (Strings{"A connect", "B connect"}));

    // Deactivation is a loss too, and leaves no link behind.
    fixture.server.Deactivate();
    EXPECT_EQ(fixture.takeNotes(), (Strings{"A disconnect", "B disconnect"}));
    EXPECT_EQ(fixture.server.link(), nullptr);
    EXPECT_FALSE(fixture.a.CheckServerConnection(connected));
}

} // namespace
