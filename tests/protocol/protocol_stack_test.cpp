/*
 * Tests protocol stacks, where a ProtocolsFamily holds layers from bottom to top and can itself be
 * a layer of another family. Traced wraps Protocol or ProtocolsFamily so that each flow call is
 * appended, tagged, to a shared trace before the base runs, and tests compare the whole trace to
 * fix the order of calls. Activation requests travel down and confirmations climb back up,
 * deactivation runs from the top down, messages go down and out of the bottom, while received
 * packets, statuses and errors climb to the outermost family. Names and reference-counted statuses
 * are checked last.
 */
#include "protocol/protocol.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using Trace = std::vector<std::string>;

std::string text(const Protocol_status& s)
{
    // An error shows its message, so traces tell which status travelled.
    return s->success() ? "success" : "error:" + s->message();
}

// A layer or family that writes every flow call into a shared trace, named by
// its tag, and then does what the base does.
template <class Base>
class Traced : public Base {
public:
    // The trace is held by reference and must outlive the object, since the destructor still logs
    // to it.
    Traced(const std::string& tag, Trace& trace) : tag_(tag), trace_(trace) {}
    // Logging on deletion lets tests see the order in which a family deletes its layers.
    ~Traced() override { log("deleted"); }

    const std::string& tag() const { return tag_; }

    void activate() override { log("activate"); Base::activate(); }
    void local_activate() override { log("local_activate"); Base::local_activate(); }
    void on_activate() override { log("on_activate"); Base::on_activate(); }
    void deactivate() override { log("deactivate"); Base::deactivate(); }
    void local_deactivate() override { log("local_deactivate"); Base::local_deactivate(); }
    void on_deactivate(Protocol_status s) override
    {
        log("on_deactivate(" + text(s) + ")");
        // Kept so tests can check whether layers received the very same status object.
        last_status = s;
        Base::on_deactivate(s);
    }
    void on_status(Protocol_status s) override { log("on_status(" + s->message() + ")"); Base::on_status(s); }
    void transmit(Packet& p) override { log("transmit"); Base::transmit(p); }
    void on_message(Packet& p) override { log("on_message"); Base::on_message(p); }

    Protocol_status last_status;

protected:
    void log(const std::string& what) { trace_.push_back(tag_ + "." + what); }

private:
    std::string tag_;
    Trace& trace_;
};

std::string tag_of(Protocol* layer)
{
    // Tries both traced kinds and gives "?" for any other layer.
    if (auto* l = dynamic_cast<Traced<Protocol>*>(layer))
        return l->tag();
    if (auto* f = dynamic_cast<Traced<ProtocolsFamily>*>(layer))
        return f->tag();
    return "?";
}

// A layer with a one-octet header (its tag's first letter), a head room of its
// own and a way to fail its initialisation.
class Layer : public Traced<Protocol> {
public:
    Layer(const std::string& tag, Trace& trace, unsigned room = 0) : Traced(tag, trace), room_(room) {}

    void message(Packet& p) override
    {
        log("message");
        // The header octet goes in front of the data, so a packet passing several layers gets the
        // upper layers' octets first and the lowest layer's octet leading.
        p.push8(tag()[0]);
        transmit(p);
    }
    void receive(Packet& p) override
    {
        log("receive");
        on_message(p);
    }
    void local_prepare_head(Packet& p) override
    {
        log("local_prepare_head");
        // Each layer adds its own room on top of what the layers already reserved.
        p.reserve_head(room_);
    }
    Protocol_status local_initialize() override
    {
        log("local_initialize");
        // A failing layer returns an error whose source is itself; a passing one returns the base
        // status.
        if (fail_initialize)
            return new Protocol_status_error(this, tag() + " cannot start");
        return Traced::local_initialize();
    }
    // A layer matches a name whose text equals its tag.
    bool compare_name(const Protocol_name& n) const override { return Protocol_name_str(tag().c_str()).compare(n); }

    // Raises an error of this layer, as a failing link does.
    void fail(const std::string& why) { on_deactivate(new Protocol_status_error(this, why)); }

    bool fail_initialize = false;

private:
    unsigned room_;
};

class Family : public Traced<ProtocolsFamily> {
public:
    using Traced::Traced;

    void message(Packet& p) override { log("message"); ProtocolsFamily::message(p); }
    void receive(Packet& p) override { log("receive"); ProtocolsFamily::receive(p); }
    void on_activated(Protocol* layer) override
    {
        // tag_of names the reporting layer so the trace shows which layer reported.
        log("on_activated(" + tag_of(layer) + ")");
        ProtocolsFamily::on_activated(layer);
    }
    void on_deactivated(Protocol* layer, Protocol_status s) override
    {
        log("on_deactivated(" + tag_of(layer) + ", " + text(s) + ")");
        ProtocolsFamily::on_deactivated(layer, s);
    }
    // The user of an outermost stack takes what climbs out of it.
    void on_message(Packet& p) override
    {
        log("on_message");
        // With no owner the family is the outermost stack and keeps the packet for the test rather
        // than passing it further up.
        if (!owner())
            delivered = p;
        else
            ProtocolsFamily::on_message(p);
    }
    void on_status(Protocol_status s) override
    {
        log("on_status(" + s->message() + ")");
        // The outermost family drops statuses; nested ones pass them on to their owner.
        if (owner())
            ProtocolsFamily::on_status(s);
    }

    Packet delivered;
};

// The nested stack S = [B, F = [f1, f2], T], bottom first.
struct NestedStack : ::testing::Test {
    NestedStack()
    {
        // add_protocol_tail places a layer above the current top and returns it; the family then
        // holds it and deletes it when deleted itself.
        b = static_cast<Layer*>(s.add_protocol_tail(new Layer("B", trace, 1)));
        f = static_cast<Family*>(s.add_protocol_tail(new Family("F", trace)));
        f1 = static_cast<Layer*>(f->add_protocol_tail(new Layer("f1", trace, 2)));
        f2 = static_cast<Layer*>(f->add_protocol_tail(new Layer("f2", trace, 3)));
        t = static_cast<Layer*>(s.add_protocol_tail(new Layer("T", trace, 4)));
    }

    // Declared before s so it is still alive while s and its layers log their deletion.
    Trace trace;
    Family s{"S", trace};
    Layer* b;
    Family* f;
    Layer* f1;
    Layer* f2;
    Layer* t;
};

TEST_F(NestedStack, ActivatesFromTheBottomUpThroughTheNestedFamily)
{
    s.activate();
    // activate is passed down to the bottom layer and each layer starts only after the one below
    // has confirmed; a nested family starts through its own top layer, and its on_activated from
    // that layer leads to its own on_activate.
    EXPECT_EQ(trace, (Trace{"S.activate", "S.local_activate", "T.activate", "F.activate", "B.activate",
                            "B.local_activate", "B.on_activate", "F.local_activate", "f2.activate",
                            "f1.activate", "f1.local_activate", "f1.on_activate", "f2.local_activate",
                            "f2.on_activate", "F.on_activated(f2)", "F.on_activate", "T.local_activate",
                            "T.on_activate", "S.on_activated(T)", "S.on_activate"}));
}

TEST_F(NestedStack, DeactivatesDownwardsFromTheTop)
{
    s.deactivate();
    // Each layer stops and confirms before asking the layer below; F learns of the end from its
    // bottom layer f1.
    EXPECT_EQ(trace, (Trace{"S.deactivate", "S.local_deactivate", "T.deactivate", "T.local_deactivate",
                            "T.on_deactivate(success)", "F.deactivate", "F.local_deactivate",
                            "f2.deactivate", "f2.local_deactivate", "f2.on_deactivate(success)",
                            "f1.deactivate", "f1.local_deactivate", "f1.on_deactivate(success)",
                            "F.on_deactivated(f1, success)", "F.on_deactivate(success)", "B.deactivate",
                            "B.local_deactivate", "B.on_deactivate(success)", "S.on_deactivated(B, success)",
                            "S.on_deactivate(success)"}));
    // Each layer reports its own success status.
    EXPECT_NE(t->last_status.get(), b->last_status.get());
}

TEST_F(NestedStack, DeactivatingOneLayerStopsOnlyItAndTheLayersBelow)
{
    f1->deactivate();
    // Only f1 and the layers under it stop: f2 and T are not told.
    EXPECT_EQ(trace, (Trace{"f1.deactivate", "f1.local_deactivate", "f1.on_deactivate(success)",
                            "F.on_deactivated(f1, success)", "F.on_deactivate(success)", "B.deactivate",
                            "B.local_deactivate", "B.on_deactivate(success)", "S.on_deactivated(B, success)",
                            "S.on_deactivate(success)"}));
}

TEST_F(NestedStack, AnErrorClimbsEveryLayerAboveWithTheSameStatus)
{
    f1->fail("line down");
    // The error is handed up as the same status object to every layer and family above f1, and
    // nothing below f1 hears of it.
    EXPECT_EQ(trace, (Trace{"f1.on_deactivate(error:line down)", "f2.on_deactivate(error:line down)",
                            "F.on_deactivated(f2, error:line down)", "F.on_deactivate(error:line down)",
                            "T.on_deactivate(error:line down)", "S.on_deactivated(T, error:line down)",
                            "S.on_deactivate(error:line down)"}));
    EXPECT_EQ(f1->last_status.get(), t->last_status.get());
    EXPECT_EQ(f1->last_status.get(), s.last_status.get());
    // The status still names f1, the layer that failed, as its source.
    EXPECT_EQ(t->last_status->source(), f1);
}

TEST_F(NestedStack, SendsDownThroughEveryLayerAndOutOfTheBottom)
{
    Packet p;
    // prepare_head takes the buffer and has every layer reserve its own room.
    s.prepare_head(p);
    // Every layer's room, reserved bottom first: 1 + 2 + 3 + 4.
    EXPECT_EQ(p.headroom(), 10u);
    EXPECT_EQ(p.length(), 0u);
    EXPECT_EQ(trace, (Trace{"B.local_prepare_head", "f1.local_prepare_head", "f2.local_prepare_head",
                            "T.local_prepare_head"}));
    trace.clear();

    p.put8('!');
    s.message(p);
    EXPECT_EQ(trace, (Trace{"S.message", "T.message", "T.transmit", "F.message", "f2.message", "f2.transmit",
                            "f1.message", "f1.transmit", "F.transmit", "B.message", "B.transmit",
                            "S.transmit"}));
    // Headers were pushed top first, so the bottom layer's octet leads.
    EXPECT_EQ(p.text(), "42 66 66 54 21");
    // Four one-octet headers were pushed, leaving 10 - 4 of head room.
    EXPECT_EQ(p.headroom(), 6u);
}

TEST_F(NestedStack, ReceivesUpThroughEveryLayerToTheUser)
{
    Packet p;
    p.reserve_head(0);
    p.put8(7);
    s.receive(p);
    // Packets climb bottom first; the outermost S takes the result because it has no owner.
    EXPECT_EQ(trace, (Trace{"S.receive", "B.receive", "B.on_message", "F.receive", "f1.receive", "f1.on_message",
                            "f2.receive", "f2.on_message", "F.on_message", "T.receive", "T.on_message",
                            "S.on_message"}));
    EXPECT_EQ(s.delivered.text(), "07");
}

TEST_F(NestedStack, ReportsAStatusUpToWhoeverTakesIt)
{
    f1->on_status(new Protocol_status_success(f1, "congested"));
    // A status also climbs up each layer above, even through a nested family; S, having no owner,
    // drops it.
    EXPECT_EQ(trace, (Trace{"f1.on_status(congested)", "f2.on_status(congested)", "F.on_status(congested)",
                            "T.on_status(congested)", "S.on_status(congested)"}));
}

TEST_F(NestedStack, InitialisesBottomUpAndStopsAtTheFirstFailure)
{
    Protocol_status ok = s.initialize();
    EXPECT_TRUE(ok->success());
    EXPECT_EQ(ok->message(), "success");
    // The status returned after a full run is the top layer's own success.
    EXPECT_EQ(ok->source(), t);  // the top layer's own success
    EXPECT_EQ(trace, (Trace{"B.local_initialize", "f1.local_initialize", "f2.local_initialize",
                            "T.local_initialize"}));
    trace.clear();

    f1->fail_initialize = true;
    Protocol_status failed = s.initialize();
    EXPECT_FALSE(failed->success());
    EXPECT_EQ(failed->message(), "f1 cannot start");
    // After f1 fails no layer above it is asked.
    EXPECT_EQ(trace, (Trace{"B.local_initialize", "f1.local_initialize"}));
}

TEST_F(NestedStack, FindsALayerByNameFromTheBottom)
{
    EXPECT_EQ(s.search(Protocol_name_str("T")), t);
    // search looks only at a family's own layers, not inside nested families.
    EXPECT_EQ(s.search(Protocol_name_str("f1")), nullptr);  // inside F, not a layer of S
    EXPECT_EQ(f->search(Protocol_name_str("f1")), f1);
    // A null name matches no layer.
    EXPECT_EQ(s.search(Protocol_name_null()), nullptr);
}

TEST_F(NestedStack, IgnoresActivationReportsFromAnyButTheTopLayer)
{
    f->on_activated(f1);
    // Only an activation report from F's top layer, f2, goes further; one from f1 is logged and
    // dropped.
    EXPECT_EQ(trace, (Trace{"F.on_activated(f1)"}));
}

TEST_F(NestedStack, DeletesLayersTopFirstAndRelinksAroundADeletedOne)
{
    delete f;
    EXPECT_EQ(trace, (Trace{"F.deleted", "f2.deleted", "f1.deleted"}));
    // Deleting a layer takes it out of its family and links its neighbours to each other.
    EXPECT_EQ(s.layers(), 2u);
    EXPECT_EQ(b->upper(), t);
    EXPECT_EQ(t->lower(), b);
    trace.clear();
    {
        Trace local;
        Family* g = new Family("G", local);
        g->add_protocol_tail(new Layer("g1", local));
        g->add_protocol_tail(new Layer("g2", local));
        // add_protocol_head puts g0 below g1, so it is deleted last.
        g->add_protocol_head(new Layer("g0", local));
        delete g;
        EXPECT_EQ(local, (Trace{"G.deleted", "g2.deleted", "g1.deleted", "g0.deleted"}));
    }
}

TEST(EmptyFamily, IgnoresEveryFlowAndFailsToInitialise)
{
    Trace trace;
    Family empty("E", trace);
    Packet p;
    empty.activate();
    empty.deactivate();
    empty.message(p);
    empty.receive(p);
    empty.prepare_head(p);
    // With no layers prepare_head reserves nothing, so p never gets a buffer.
    EXPECT_TRUE(p.null());
    // An empty family logs its own calls but has no layer to pass them to.
    EXPECT_EQ(trace, (Trace{"E.activate", "E.local_activate", "E.deactivate", "E.local_deactivate",
                            "E.message", "E.receive"}));
    Protocol_status s = empty.initialize();
    EXPECT_FALSE(s->success());
    EXPECT_EQ(s->message(), "error");
    EXPECT_EQ(s->source(), &empty);
    // The failure is a Protocol_initialize_error sourced at the empty family itself.
    EXPECT_NE(dynamic_cast<Protocol_initialize_error*>(s.get()), nullptr);
}

TEST(ProtocolNames, CompareByKindAndText)
{
    Protocol_name_str tpkt("TPKT"), other("TPKT"), strm("StrmProtocol"), none(nullptr);
    Protocol_name_null null1, null2;
    EXPECT_TRUE(tpkt.compare(other));
    EXPECT_FALSE(tpkt.compare(strm));
    // A text name never equals a null name, and null names equal only each other.
    EXPECT_FALSE(tpkt.compare(null1));
    EXPECT_TRUE(null1.compare(null2));
    EXPECT_FALSE(null1.compare(tpkt));
    // A name built from a null pointer prints as "(no name)".
    EXPECT_STREQ(none.name(), "(no name)");

    std::ostringstream os;
    Protocol plain;
    os << tpkt << '|' << null1 << '|' << plain;
    EXPECT_EQ(os.str(), "TPKT|(no name)|(no name)");
    // A plain Protocol prints as "(no name)" yet does not match a null name.
    EXPECT_FALSE(plain.compare_name(null1));
}

// ---- statuses

class CountedStatus : public Protocol_status_success {
public:
    explicit CountedStatus(int& deleted) : Protocol_status_success(nullptr, "TPKT deactivated"), deleted_(deleted) {}
    // Counts deletions so the test can see the status is destroyed exactly once.
    ~CountedStatus() override { ++deleted_; }

private:
    int& deleted_;
};

TEST(ProtocolStatus, WritesExactlyItsText)
{
    // The handle takes a newly allocated status and counts its holders.
    Protocol_status ok = new Protocol_status_success(nullptr, "TPKT deactivated");
    Protocol_status bad = new Protocol_status_error(nullptr, "fd not attached");
    std::ostringstream os;
    ok->out(os);
    // Both out and operator<< write just the message text.
    os << '|' << *bad;
    EXPECT_EQ(os.str(), "TPKT deactivated|fd not attached");
    EXPECT_EQ(ok->message(), "TPKT deactivated");
    EXPECT_TRUE(ok->success());
    EXPECT_FALSE(bad->success());
}

TEST(ProtocolStatus, IsDeletedOnceAfterTheLastHolder)
{
    int deleted = 0;
    {
        Protocol_status first = new CountedStatus(deleted);
        Trace trace;
        Family family("F", trace);
        Layer* a = static_cast<Layer*>(family.add_protocol_tail(new Layer("a", trace)));
        family.add_protocol_tail(new Layer("b", trace));
        family.add_protocol_tail(new Layer("c", trace));
        // Handed through three layers and a family, every one dropping it.
        a->on_status(first);
        Protocol_status second = first;
        first = nullptr;
        EXPECT_EQ(deleted, 0);
        // A count of 1 shows no layer or family kept a copy of the status.
        EXPECT_EQ(second.use_count(), 1u);
    }
    EXPECT_EQ(deleted, 1);
}

TEST(ProtocolStatusDeathTest, ExaminingANullStatusEndsTheProcess)
{
    Protocol_status none;
    // Using an empty status handle ends the process with the smart pointer assertion.
    EXPECT_DEATH(none->success(), "SMART POINTER ASSERTION!\n");
}

} // namespace
