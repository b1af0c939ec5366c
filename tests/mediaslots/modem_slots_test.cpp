// The DSP modem slot and the digital (HDLC) modem slot through the command
// server, on the simulated modem engine and interfaces, with the PPP daemon
// and fax program stand-ins; Debian's pppd judges the DSP slot's command
// lines.

#include "board/modem_driver.h"
#include "messages/base.h"
#include "mediaslots/modem_dsp_slot.h"
#include "mediaslots/modem_hdlc_slot.h"
#include "tests/mediaslots/modem_support.h"
#include "tests/framework/oracle.h"

#include <gtest/gtest.h>

#include <linux/if.h>
#include <sys/wait.h>

#include <algorithm>
#include <functional>
#include <map>

namespace {

using modemtest::Strings;
using Mode = TERM::DigitalDataModeEnum;

// Fixture that registers both slot makers, writes the originating and interface options files,
// makes the var directory, links the fax program into both program directories under the root, and
// creates slot 7, which every connect makes the modem slot's source. Requests and journal from
// that set-up are cleared, so each test sees only its own.
class ModemSlotsTest : public modemtest::ModemFixture {
protected:
    ModemSlotsTest()
    {
        // The destructor registers the same pair of makers again, so every test starts and ends
        // with the DSP and HDLC kinds in place.
        ModemFactory::setSlotKinds(&DspModemSlot::make, &HdlcModemSlot::make);
        // pppd command lines name coptions for originating DSP calls and ioptions for the digital
        // slot; each holds only noauth.
        root.write("usr/local/etc/ppp/coptions", "noauth\n");
        root.write("usr/local/etc/ppp/ioptions", "noauth\n");
        // The fax receiver writes its file into var (see the receiver test).
        std::filesystem::create_directories(root.path() + "/var");
        // The sender runs sbin/fax by default, while the receiver and an allowed execfile use
        // bin/fax, so both paths lead to the same program.
        std::filesystem::create_symlink(FAX_STANDIN, root.path() + "/usr/local/sbin/fax");
        std::filesystem::create_symlink(FAX_STANDIN, root.path() + "/usr/local/bin/fax");
        ::setenv("FAX_STANDIN_LOG", (root.path() + "/fax.log").c_str(), 1);
        ::setenv("FAX_STANDIN_MODE", "pages 0", 1);
        ModemSettings settings;
        // A zero receiver delay lets the receiver test wait for the program right after connect,
        // without advancing the manual clock.
        settings.faxReceiverDelay = 0;
        makeFactory(settings);
        // Slot 7 must exist before any modem slot connects to it; its receiver later reports 81
        // from this create.
        EXPECT_EQ(Strings{"seq 1 slot 7 success"}, command("seq 1 slot 7 create test 80 81"));
        // Without these clears, the slot 7 set-up would show up in every test's request and
        // journal checks.
        engine.clearRequests();
        journal.clear();
    }
    ~ModemSlotsTest() override { ModemFactory::setSlotKinds(&DspModemSlot::make, &HdlcModemSlot::make); }

    // Builds a modem create for the given slot with seq 2, cid "100" and cdid "200", lets the
    // caller fill the rest, and returns the answers. The cid comes back as pppd's remotenumber
    // argument.
    Strings create(const std::function<void(TERM::ModemParams&)>& fill, unsigned slot = 3)
    {
        LGCP::Message message;
        message.set_seq(2);
        message.set_slot(slot);
        TERM::ModemParams& params = message.set_pdu().select_command().select_create().select_modem();
        params.set_cid("100");
        params.set_cdid("200");
        // The fill runs after the defaults, so a case may override cid or cdid.
        fill(params);
        return send(message);
    }
    // The modem slot becomes the source of the test slot.
    Strings connect() { return command("seq 3 slot 3 connect 7"); }
    // Disconnecting slot 7 and connecting again gives a second stream start. The answers of both
    // commands are joined in order, e.g. {"seq 4 slot 7 success", "seq 3 slot 3 success"}.
    Strings reconnect()
    {
        Strings out = command("seq 4 slot 7 disconnect");
        for (const std::string& text : connect())
            out.push_back(text);
        return out;
    }
    Strings destroy() { return command("seq 9 slot 3 destroy"); }
    Strings engineRequests() const { return engine.requestLines(); }
    // dynamic_cast yields null when slot 3 is missing or of the other kind, so the null checks
    // below also check which kind the factory chose.
    DspModemSlot* dsp() { return dynamic_cast<DspModemSlot*>(Slots::instance().Find(3)); }
    HdlcModemSlot* digital() { return dynamic_cast<HdlcModemSlot*>(Slots::instance().Find(3)); }
    // The value of the last `abort` received; 0 when none.
    int lastAbort() const
    {
        // Scans from the newest message, so a later abort hides an earlier one; tests clear
        // messages between cases for that reason.
        for (auto message = messages.rbegin(); message != messages.rend(); ++message)
            if (message->get_pdu().signal_isSelected() && message->get_pdu().get_signal().abort_isSelected())
                return message->get_pdu().get_signal().get_abort().getValue();
        return 0;
    }
    // Counts from the end, with 1 being the newest message. Returns null when there are fewer
    // messages or that message isn't a modemProceeding signal; otherwise returns find_acct's
    // result.
    const TERM::MdmAccounting* accountingAt(size_t fromEnd) const
    {
        if (messages.size() < fromEnd)
            return nullptr;
        const LGCP::PDU& pdu = messages[messages.size() - fromEnd].get_pdu();
        if (!pdu.signal_isSelected() || !pdu.get_signal().modemProceeding_isSelected())
            return nullptr;
        return pdu.get_signal().get_modemProceeding().find_acct();
    }
    // The program writes "end" after its arguments and descriptors, so a last line of "end" means
    // the whole log is written; the file is read again on each poll.
    bool pppdStarted() { return await([&] { return !pppdLog().empty() && pppdLog().back() == "end"; }); }
    bool faxStarted() { return await([&] { return !fileLines("fax.log").empty() && fileLines("fax.log").back() == "end"; }); }
};

// ---- DSP modem slot

struct SetUpCase {
    // One set-up case: a trace label, the digital data modes to send, whether the ddm list is
    // present at all, and the expected MDM_SET_DDM line.
    const char* name;
    std::vector<Mode::NamedNumber> ddm;  // with `hasDdm`
    bool hasDdm;
    const char* ddmRequest;  // null: none
};

// The set-up runs in its order on the first stream start, reports the
// timeslot, answers and starts pppd on the modem's line; a second start
// repeats nothing.
TEST_F(ModemSlotsTest, SetUpOrderAndModeBits)
{
    // Shows that "empty" and "absent" differ. An empty but present list still sends MDM_SET_DDM
    // with bits=0; an absent list sends no DDM request at all.
    SetUpCase cases[] = {
        {"V.110 and 7 bit", {Mode::ddmV110, Mode::ddm7BIT}, true, "MDM_SET_DDM modem=0 bits=5 -> 0"},
        {"8 bit", {Mode::ddm8BIT}, true, "MDM_SET_DDM modem=0 bits=2 -> 0"},
        {"V.120 has no bit", {Mode::ddmV120}, true, "MDM_SET_DDM modem=0 bits=0 -> 0"},
        {"empty", {}, true, "MDM_SET_DDM modem=0 bits=0 -> 0"},
        {"absent", {}, false, nullptr},
    };
    for (const SetUpCase& c : cases) {
        SCOPED_TRACE(c.name);
        create([&](TERM::ModemParams& params) {
            if (c.hasDdm) {
                // Calling set_ddm() without pushing makes the list present, which is what
                // separates the "empty" case from "absent".
                params.set_ddm();
                for (Mode::NamedNumber mode : c.ddm)
                    params.set_ddm().push_back(TERM::DigitalDataModeEnum(mode));
            }
            // One parameter with offset 17 and value 4 gives exactly one MDM_SET_DMP line and the
            // {17, 4} entry checked below.
            TERM::DDModemParam param;
            param.set_offset(17);
            param.set_value(4);
            params.set_dmp().push_back(param);
        });
        ASSERT_NE(nullptr, dsp()) << "no free interface: a DSP modem slot applies the bits itself";
        // No modem is allocated before the first stream start.
        EXPECT_EQ(-1, dsp()->modem_id());
        EXPECT_TRUE(engineRequests().empty()) << "nothing at creation";
        Strings answers = connect();
        ASSERT_GE(answers.size(), 3u);
        // Both directions report 1536, the timeslot the engine returned for MDM_GET_TIMESLOT.
        EXPECT_EQ(Strings({"slot 3 signal transmitter active 1536", "slot 3 signal receiver active 1536"}),
                  Strings(answers.begin(), answers.begin() + 2));
        EXPECT_EQ("seq 3 slot 3 success", answers.back());
        // Fixed order: allocate, timeslot, the optional DDM, reset then each DMP parameter, and
        // last the call request. That request is MDM_ANSWER here because originate isn't set.
        Strings expected = {"MDM_ALLOCATE value=0 -> 0", "MDM_GET_TIMESLOT value=0 -> 1536"};
        if (c.ddmRequest)
            expected.push_back(c.ddmRequest);
        expected.insert(expected.end(), {"MDM_RESET_DMP modem=0 value=-1 -> 0",
                                         "MDM_SET_DMP modem=0 offset=17 value=4 -> 0",
                                         "MDM_ANSWER modem=0 value=-1 -> 0"});
        EXPECT_EQ(expected, engineRequests());
        EXPECT_EQ(0, dsp()->modem_id());
        ASSERT_TRUE(pppdStarted());
        // An answering call uses aoptions. The device is /dev/mdm0 for modem 0, and the cid
        // follows remotenumber.
        EXPECT_EQ((Strings{"arg " + root.path() + "/usr/local/sbin/pppd", "arg file",
                           "arg " + root.path() + "/usr/local/etc/ppp/aoptions", "arg " + root.path() + "/dev/mdm0",
                           "arg remotenumber", "arg 100", "arg nodetach", "fd 0", "fd 1", "fd 2", "end"}),
                  pppdLog());
        EXPECT_TRUE(std::filesystem::exists(root.path() + "/dev/mdm0")) << "the modem's line";
        ASSERT_NE(nullptr, engine.allocated(0));
        EXPECT_STREQ("answer", engine.allocated(0)->call);
        EXPECT_EQ((std::map<int32_t, int32_t>{{17, 4}}), engine.allocated(0)->dmp);

        engine.clearRequests();
        // The second start is answered like the first but sends no engine request.
        EXPECT_EQ(Strings({"seq 4 slot 7 success", "seq 3 slot 3 success"}), reconnect());
        EXPECT_TRUE(engineRequests().empty()) << "a later stream start repeats nothing";

        ::setenv("PPPD_STANDIN_MODE", "run", 1);
        // The destroy's answer may arrive after this call returns, so it is collected in late and
        // awaited.
        late = destroy();
        ASSERT_TRUE(await([&] { return !late.empty() && late.back() == "seq 9 slot 3 success"; }));
        // The slot (and its descriptor) goes on a pass after the answer.
        EXPECT_TRUE(await([&] { return engine.allocated(0) == nullptr; })) << "the modem goes with the slot's descriptor";
        // Removing the pppd log makes the next case's pppdStarted wait for its own run rather than
        // this one's "end".
        std::filesystem::remove(root.path() + "/pppd.log");
        engine.clearRequests();
        late.clear();
    }
}

TEST_F(ModemSlotsTest, OriginatingDataCallUsesTheOriginatingOptions)
{
    engine.setModems(2);
    create([](TERM::ModemParams& params) { params.set_originate(); });
    connect();
    // With originate set, the call request is MDM_ORIGINATE instead of MDM_ANSWER.
    EXPECT_EQ("MDM_ORIGINATE modem=0 value=-1 -> 0", engineRequests().back());
    ASSERT_TRUE(pppdStarted());
    // Index 2 is the options file, after the program path and "file".
    EXPECT_EQ("arg " + root.path() + "/usr/local/etc/ppp/coptions", pppdLog()[2]);
    EXPECT_NE(std::string::npos, log.text().find("03:dsp-modem: pppd executed cid=\"100\" pid="));
}

// One failing step: the engine request that fails, the fill that makes that request happen, the
// expected error line, whether an abort follows, and whether the slot keeps its modem.
struct FailureCase {
    const char* name;
    Board::RequestNumber request;  // fails with EIO; 0: the device is absent
    std::function<void(TERM::ModemParams&)> fill;
    const char* line;
    bool aborts;
    bool keepsModem;  // the modem stays the slot's: no new attempt
};

// Each failing step: its line, `abort` with the error or not, and whether the
// next stream start tries again.
TEST_F(ModemSlotsTest, FailingStepsTable)
{
    auto none = [](TERM::ModemParams&) {};
    // Without a ddm list no MDM_SET_DDM is sent, so the DDM case needs one.
    auto withDdm = [](TERM::ModemParams& params) { params.set_ddm().push_back(TERM::DigitalDataModeEnum(Mode::ddm8BIT)); };
    auto originate = [](TERM::ModemParams& params) { params.set_originate(); };
    // Fax plus originate selects MDM_FAX_ORIGINATE rather than MDM_ORIGINATE.
    auto faxOriginate = [](TERM::ModemParams& params) {
        params.set_originate();
        params.set_fax();
    };
    // The first four fail before the modem is the slot's: the connect answers connectFail, the
    // modem is given back, and the next start tries again. A reset failure neither aborts nor
    // loses the modem; a failing call request aborts but keeps it.
    FailureCase cases[] = {
        {"no device", 0, none, "03:dsp-modem: fail to open device: No such file or directory", true, false},
        {"allocate", MDM_ALLOCATE, none, "03:dsp-modem: insufficient resources : Input/output error", true, false},
        {"timeslot", MDM_GET_TIMESLOT, none, "03:dsp-modem: get timeslot fail : Input/output error", true, false},
        {"DDM", MDM_SET_DDM, withDdm, "03:dsp-modem: set DDM failed : Input/output error", true, false},
        {"reset", MDM_RESET_DMP, none, "03:dsp-modem: reset dmp parameters failed : Input/output error", false, true},
        {"answer", MDM_ANSWER, none, "03:dsp-modem: answer failed : Input/output error", true, true},
        {"originate", MDM_ORIGINATE, originate, "03:dsp-modem: originate failed : Input/output error", true, true},
        {"fax originate", MDM_FAX_ORIGINATE, faxOriginate, "03:dsp-modem: originate failed : Input/output error", true, true},
    };
    // Offset into the error text, so each case finds only the lines written after the previous
    // case.
    size_t seen = 0;
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        ::setenv("PPPD_STANDIN_MODE", "run", 1);
        create(c.fill);
        // A request number of 0 removes the device instead, which yields ENOENT rather than EIO.
        if (c.request)
            engine.failRequest(c.request, EIO);
        else
            engine.setAbsent(true);
        // The stream start is answered true all the same: the connect logic
        // goes on, and the switch refuses the modem's missing timeslot.
        Strings answers = connect();
        ASSERT_FALSE(answers.empty());
        EXPECT_EQ(c.keepsModem ? "seq 3 slot 3 success" : "seq 3 slot 3 error connectFail", answers.back());
        EXPECT_NE(std::string::npos, errors.text().find(c.line, seen)) << errors.text();
        // Expects EIO for a failing request, ENOENT for an absent device, or 0 (lastAbort's value
        // when none) for the reset case. Clearing messages at the end of each case keeps earlier
        // aborts out.
        EXPECT_EQ(c.aborts ? (c.request ? EIO : ENOENT) : 0, lastAbort());
        EXPECT_EQ(c.keepsModem, dsp()->modem_id() >= 0);
        EXPECT_EQ(c.keepsModem, engine.allocated(0) != nullptr) << "an abort before the modem is the slot's gives it back";
        engine.setAbsent(false);
        engine.clearRequests();
        reconnect();
        // Only cases that gave the modem back send engine requests on the next start; the others
        // already hold modem 0.
        EXPECT_EQ(!c.keepsModem, !engineRequests().empty()) << "a new attempt after an early failure only";
        // Either way the slot holds modem 0 after the second start.
        EXPECT_EQ(0, dsp()->modem_id());

        late = destroy();
        ASSERT_TRUE(await([&] { return !late.empty() && late.back() == "seq 9 slot 3 success"; }));
        late.clear();
        messages.clear();
        // Moves the search start past this case's errors.
        seen = errors.text().size();
        engine.clearRequests();
    }
}

// Three parameters of which the second fails (the engine knows no offset
// 999): three requests, one line, the set-up goes on.
TEST_F(ModemSlotsTest, FailingParameterIsLoggedAndPassedOver)
{
    // Offsets 1, 999 and 3 with values -1, -999 and -3. The engine refuses only 999.
    create([](TERM::ModemParams& params) {
        for (int offset : {1, 999, 3}) {
            TERM::DDModemParam param;
            param.set_offset(offset);
            param.set_value(-offset);
            params.set_dmp().push_back(param);
        }
    });
    connect();
    Strings requests = engineRequests();
    // Seven requests: allocate, timeslot, reset, three SET_DMP, and answer.
    ASSERT_EQ(7u, requests.size());
    // Starts at index 2 to skip allocate and timeslot.
    EXPECT_EQ(Strings({"MDM_RESET_DMP modem=0 value=-1 -> 0", "MDM_SET_DMP modem=0 offset=1 value=-1 -> 0",
                       "MDM_SET_DMP modem=0 offset=999 value=-999 -> -1 (Invalid argument)",
                       "MDM_SET_DMP modem=0 offset=3 value=-3 -> 0", "MDM_ANSWER modem=0 value=-1 -> 0"}),
              Strings(requests.begin() + 2, requests.end()));
    // The failing value is logged as unsigned: -999 as 32 bits is 2^32 - 999 = 4294966297.
    EXPECT_NE(std::string::npos,
              errors.text().find("03:dsp-modem: set dmp parameter index=999 value=4294966297 failed : Invalid argument\n"));
    // Parameters that succeed write no error line.
    EXPECT_EQ(std::string::npos, errors.text().find("index=1 ")) << errors.text();
    // Only the two accepted parameters reach the modem.
    EXPECT_EQ((std::map<int32_t, int32_t>{{1, -1}, {3, -3}}), engine.allocated(0)->dmp);
}

// ---- Fax programs

bool has(const Strings& texts, const std::string& text)
{
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// status is the raw wait status the abort carries, and pages is the count expected in the
// accounting. For example, exit code 3 gives 3 << 8 = 768 and 3 pages; kill by signal 9 gives
// status 9 and 0 pages.
struct SenderCase {
    const char* name;
    const char* mode;
    bool originate;  // not looked at with `execargs`
    int status;
    int pages;
    bool failed;
    bool missing;  // no program to execute: its child ends with 2
};

// The sender's exit code is the page count: `acct`, then `abort` with the
// raw wait status.
TEST_F(ModemSlotsTest, FaxSenderExitReportsThePages)
{
    // A missing program makes the child end with exit code 2, so status is 512 and 2 pages are
    // reported, although nothing ran.
    SenderCase cases[] = {
        {"exit code 3", "pages 3", false, 768, 3, false, false},
        {"killed by signal 9", "signal 9", false, 9, 0, true, false},
        {"with originate", "pages 1", true, 256, 1, false, false},
        {"exec fails: 2 pages all the same", "pages 0", false, 512, 2, false, true},
    };
    // Offset into the info log, so each case's lines are searched apart from earlier cases.
    size_t seen = 0;
    for (const SenderCase& c : cases) {
        SCOPED_TRACE(c.name);
        ::setenv("FAX_STANDIN_MODE", c.mode, 1);
        std::string program = root.path() + "/usr/local/sbin/fax";
        // Removing the program makes the exec fail in the child.
        if (c.missing)
            std::filesystem::remove(program);
        create([&](TERM::ModemParams& params) {
            params.set_fax();
            if (c.originate)
                params.set_originate();
            // With execargs the sender runs whether or not originate is set.
            params.set_execargs().push_back(ASN1::IA5String("+4930123"));
            params.set_execargs().push_back(ASN1::IA5String("doc.tif"));
        });
        // The abort comes only after the program exits, so the answers keep arriving into late.
        late = connect();
        ASSERT_TRUE(await([&] { return has(late, "slot 3 signal abort"); }));
        // Slot 7's receiver signal is dropped, so the comparison covers only slot 3's sequence,
        // wherever that signal falls.
        late.erase(std::remove(late.begin(), late.end(), "slot 7 signal receiver active 81"), late.end());
        EXPECT_EQ(Strings({"slot 3 signal transmitter active 1536", "slot 3 signal receiver active 1536",
                           "seq 3 slot 3 success", "slot 3 signal modemProceeding", "slot 3 signal abort"}),
                  late);
        EXPECT_EQ(c.status, lastAbort());
        // The second-newest message is the modemProceeding sent just before the abort.
        const TERM::MdmAccounting* acct = accountingAt(2);
        ASSERT_NE(nullptr, acct);
        // The page count travels in the low word of octetsIn; the high word and octetsOut stay 0.
        EXPECT_EQ(c.pages, acct->get_octetsIn().get_low().getValue());
        EXPECT_EQ(0, acct->get_octetsIn().get_high().getValue());
        EXPECT_EQ(0, acct->get_octetsOut().get_low().getValue());
        // The program path, then "-m" and modem id 0, then the execargs in order.
        Strings ran = {"arg " + program, "arg -m", "arg 0", "arg +4930123", "arg doc.tif", "end"};
        // A failed exec writes no log, so the expected lines are empty.
        EXPECT_EQ(c.missing ? Strings{} : ran, fileLines("fax.log"));
        // Restores the link so the next case can run the program.
        if (c.missing)
            std::filesystem::create_symlink(FAX_STANDIN, program);
        std::string lines = log.text().substr(seen);
        EXPECT_NE(std::string::npos, lines.find("03:dsp-modem: fax transfer executed modem=0 ts=1536\n"));
        EXPECT_NE(std::string::npos, lines.find("03:dsp-modem: fax terminated with code " + std::to_string(c.status) + "\n"));
        EXPECT_NE(std::string::npos, lines.find("03:dsp-modem: pages received: " + std::to_string(c.pages) + "\n"));
        // Only a signal-ended program is reported as failed; a nonzero exit code is a page count.
        EXPECT_EQ(c.failed, lines.find("03:dsp-modem: fax transfer failed") != std::string::npos);
        EXPECT_FALSE(engineRequests().empty());
        // The last request is the DMP reset: no MDM_ANSWER or MDM_ORIGINATE is sent for a
        // program-run fax.
        EXPECT_EQ("MDM_RESET_DMP modem=0 value=-1 -> 0", engineRequests().back()) << "no call request";
        EXPECT_EQ(nullptr, engine.allocated(0)) << "the program opens the modem itself";

        // Once the program has exited, the destroy is answered at once.
        EXPECT_EQ(Strings{"seq 9 slot 3 success"}, destroy());
        std::filesystem::remove(root.path() + "/fax.log");
        engine.clearRequests();
        seen = log.text().size();
        late.clear();
    }
}

// The sender's program obeys the program directories; at most 60 of its
// `execargs` follow "-m <id>".
TEST_F(ModemSlotsTest, FaxSenderProgramAndArguments)
{
    // An execfile outside the program directories aborts with EACCES and runs nothing. The modem
    // is already allocated by then, so the slot keeps it.
    create([](TERM::ModemParams& params) {
        params.set_fax();
        params.set_execfile("/tmp/evil");
        params.set_execargs().push_back(ASN1::IA5String("x"));
    });
    late = connect();
    EXPECT_TRUE(has(late, "slot 3 signal abort"));
    EXPECT_EQ(EACCES, lastAbort());
    EXPECT_NE(std::string::npos, errors.text().find("03:dsp-modem: execfile \"/tmp/evil\" is outside the program directories, not run."));
    EXPECT_FALSE(dsp()->pppd_executing());
    EXPECT_EQ(0, dsp()->modem_id()) << "failures after the allocation keep the modem";
    EXPECT_EQ(Strings{"seq 9 slot 3 success"}, destroy());

    // An execfile inside bin is allowed. 61 execargs check the cap of 60.
    create([](TERM::ModemParams& params) {
        params.set_fax();
        params.set_execfile("/usr/local/bin/fax");
        for (int i = 0; i < 61; ++i)
            params.set_execargs().push_back(ASN1::IA5String("a" + std::to_string(i)));
    });
    connect();
    ASSERT_TRUE(faxStarted());
    Strings lines = fileLines("fax.log");
    // 3 + 60 + 1 lines: program, "-m", id, 60 arguments and "end". The 61st argument, a60, is
    // dropped.
    ASSERT_EQ(3u + 60 + 1, lines.size());
    EXPECT_EQ("arg " + root.path() + "/usr/local/bin/fax", lines[0]);
    // a0 sits at index 3, so index 62 holds a59, the last one kept.
    EXPECT_EQ("arg a59", lines[62]);
}

// The receiver is named by the local time at its start, runs until it is
// hung up, and its exit is reported like the sender's; the `destroy` is
// answered then.
TEST_F(ModemSlotsTest, FaxReceiverIsWatchedAndHungUp)
{
    // The caller's TZ is saved and restored at the end, because the file name uses local time.
    std::string zone = std::getenv("TZ") ? std::getenv("TZ") : "";
    ::setenv("TZ", "UTC0", 1);
    ::tzset();
    // Under UTC0 this instant is 14:05:09, which gives the name fax-14-05-09.g3.
    clock.set(Mux::timeval(Mux::ManualClock::defaultStart + 2 * 3600 + 5 * 60 + 9, 0));  // 14:05:09
    create([](TERM::ModemParams& params) { params.set_fax(); });
    connect();
    ASSERT_TRUE(faxStarted());
    std::string file = root.path() + "/var/fax-14-05-09.g3";
    // The receiver gets "-m", the modem id, "receive" and the file path.
    EXPECT_EQ((Strings{"arg " + root.path() + "/usr/local/bin/fax", "arg -m", "arg 0", "arg receive", "arg " + file,
                       "end"}),
              fileLines("fax.log"));
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_NE(std::string::npos, log.text().find("03:dsp-modem: fax receiver executed modem=0 ts=1536\n"));
    // pppd_executing is also true while a fax program runs, so it covers any child of the slot.
    ASSERT_TRUE(dsp()->pppd_executing());

    // The destroy sends SIGHUP and waits for the child to exit before answering.
    late = destroy();
    EXPECT_NE(std::string::npos, errors.text().find("03:dsp-modem: sent HUP to pppd."));
    ASSERT_TRUE(await([&] { return has(late, "seq 9 slot 3 success"); }));
    // The receiver's exit produces modemProceeding with accounting, then the destroy's answer.
    EXPECT_EQ(Strings({"slot 3 signal modemProceeding", "seq 9 slot 3 success"}), late);
    // Raw status 1 is termination by signal 1, SIGHUP, on Linux.
    EXPECT_NE(std::string::npos, log.text().find("03:dsp-modem: fax terminated with code 1\n"));
    EXPECT_NE(std::string::npos, log.text().find("03:dsp-modem: pages received: 0\n"));

    // Deaf to SIGHUP: killed after 5000 ms, the destroy answered then.
    ::setenv("FAX_STANDIN_MODE", "ignorehup", 1);
    std::filesystem::remove(root.path() + "/fax.log");
    create([](TERM::ModemParams& params) { params.set_fax(); });
    connect();
    ASSERT_TRUE(faxStarted());
    // The pid is taken before destroy so the process can be probed after the slot stops reporting
    // it.
    int pid = dsp()->child_pid();
    // Nothing is answered until the child ends or the kill timer fires.
    EXPECT_EQ(Strings{}, destroy());
    // At 4999 ms the process is still alive; kill with signal 0 returns 0 while the pid exists.
    clock.advance(4999);
    EXPECT_EQ(Strings{}, received());
    EXPECT_EQ(0, ::kill(pid, 0));
    // The 5000th ms fires the kill, and the destroy is answered in the same pass.
    clock.advance(1);
    EXPECT_EQ(Strings{"seq 9 slot 3 success"}, received());
    EXPECT_NE(std::string::npos, errors.text().find("03:dsp-modem: pppd isn't terminated, killing ..."));
    // The factory keeps no modem slot once the killed child is reaped.
    EXPECT_TRUE(factory->modemSlots().empty());

    // An empty saved TZ is treated as unset and removed, not set to "".
    if (zone.empty())
        ::unsetenv("TZ");
    else
        ::setenv("TZ", zone.c_str(), 1);
    ::tzset();
}

// Fax plus originate lets the engine place the call: MDM_FAX_ORIGINATE is sent and no program
// runs, so no fax log appears.
TEST_F(ModemSlotsTest, FaxOriginatedByTheEngineRunsNoProgram)
{
    create([](TERM::ModemParams& params) {
        params.set_fax();
        params.set_originate();
    });
    connect();
    EXPECT_EQ("MDM_FAX_ORIGINATE modem=0 value=-1 -> 0", engineRequests().back());
    EXPECT_STREQ("fax originate", engine.allocated(0)->call);
    EXPECT_FALSE(dsp()->pppd_executing());
    EXPECT_EQ(Strings{"seq 9 slot 3 success"}, destroy());
    EXPECT_FALSE(std::filesystem::exists(root.path() + "/fax.log"));
}

// Debian's pppd as the judge of the answering and originating command
// lines: it ends with 4 here (no kernel PPP support) once it has taken them,
// 2 on an option error.
TEST_F(ModemSlotsTest, RealPppdAcceptsTheDspCommandLines)
{
    // Without a usable real pppd the test is reported as missing, not failed.
    if (std::string why = noRealPppd(); !why.empty())
        KELVORD_ORACLE_MISSING(why);
    installRealPppd();
    for (bool originate : {false, true}) {
        SCOPED_TRACE(originate ? "originating" : "answering");
        create([&](TERM::ModemParams& params) {
            if (originate)
                params.set_originate();
        });
        late = connect();
        ASSERT_TRUE(await([&] { return has(late, "slot 3 signal abort"); }));
        // The abort carries the raw wait status, so the WIF macros decode it. Exit 4 means pppd
        // took every option; exit 2 would mean an option error.
        int status = lastAbort();
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(4, WEXITSTATUS(status));
        EXPECT_EQ(Strings{"seq 9 slot 3 success"}, destroy());
        late.clear();
    }
}

// ---- Digital modem slot

class DigitalModemTest : public ModemSlotsTest {
protected:
    // Creates a free, up, point-to-point hdlc0 on channel 300 before the slot's create. With a
    // free interface, an 8-bit ddm create gives a digital slot instead of a DSP one.
    DigitalModemTest()
    {
        interfaces.set("hdlc0", IFF_UP | IFF_POINTOPOINT);
        interfaces.find("hdlc0")->setChannel(300);
        LGCP::Resources resources;
        factory->Query(resources);
        create([](TERM::ModemParams& params) { params.set_ddm().push_back(TERM::DigitalDataModeEnum(Mode::ddm8BIT)); });
        // Set-up requests are cleared so each test's interface checks start empty.
        interfaces.clearLog();
        engine.clearRequests();
    }
    // The interface's requests since the last call.
    Strings interfaceRequests()
    {
        Strings lines = interfaces.log();
        interfaces.clearLog();
        return lines;
    }
    bool slotGone()
    {
        // Waits until slot 3 is removed and the interface has logged requests, since the restore
        // runs on the slot's removal.
        return await([&] { return Slots::instance().Find(3) == nullptr && !interfaces.log().empty(); });
    }
};

TEST_F(DigitalModemTest, StartsPppdOnTheInterfaceAndAgainAfterItsExit)
{
    ASSERT_NE(nullptr, digital());
    EXPECT_EQ("hdlc0", digital()->deviceName());
    EXPECT_EQ(-1, digital()->modem_id());
    // The digital slot has no DSP modem, so looking up modem -1 finds it.
    EXPECT_EQ(digital(), factory->FindModemByDsp(-1));
    // The transmitter reports the interface's channel 300 instead of a DSP timeslot.
    EXPECT_EQ(Strings({"slot 3 signal transmitter active 300", "slot 7 signal receiver active 81",
                       "seq 3 slot 3 success"}),
              connect());
    // The start reads the interface and then switches it to PPP.
    EXPECT_EQ(Strings({"SIOCWANDEV IF_GET_IFACE hdlc0 -> 0", "SIOCWANDEV IF_PROTO_PPP hdlc0 -> 0"}), interfaceRequests());
    EXPECT_EQ(0x2001u, interfaces.find("hdlc0")->protocol);
    ASSERT_TRUE(pppdStarted());
    // The digital slot runs pppd with ioptions on the interface name instead of a modem line.
    EXPECT_EQ((Strings{"arg " + root.path() + "/usr/local/sbin/pppd", "arg file",
                       "arg " + root.path() + "/usr/local/etc/ppp/ioptions", "arg hdlc0", "arg remotenumber", "arg 100",
                       "arg nodetach", "fd 0", "fd 1", "fd 2", "end"}),
              pppdLog());
    EXPECT_TRUE(engineRequests().empty()) << "no DSP modem";

    // A start while the daemon runs does nothing.
    reconnect();
    EXPECT_EQ(Strings{}, interfaceRequests());

    // After SIGTERM the abort carries raw status 15, and the next start repeats the whole set-up.
    int pid = digital()->child_pid();
    ::kill(pid, SIGTERM);
    ASSERT_TRUE(await([&] { return has(late, "slot 3 signal abort"); }));
    EXPECT_EQ(SIGTERM, lastAbort());
    // Putting back the earlier protocol value shows that the restart switches to PPP again.
    interfaces.find("hdlc0")->protocol = 0x2000;
    std::filesystem::remove(root.path() + "/pppd.log");
    reconnect();
    EXPECT_EQ(Strings({"SIOCWANDEV IF_GET_IFACE hdlc0 -> 0", "SIOCWANDEV IF_PROTO_PPP hdlc0 -> 0"}), interfaceRequests());
    EXPECT_EQ(0x2001u, interfaces.find("hdlc0")->protocol);
    ASSERT_TRUE(pppdStarted());
    // A new pid shows that a new pppd was started.
    EXPECT_NE(pid, digital()->child_pid());

    late = destroy();
    ASSERT_TRUE(await([&] { return has(late, "seq 9 slot 3 success"); }));
    ASSERT_TRUE(slotGone());
    // Removal gets the flags, sets them to 0x10 (IFF_POINTOPOINT alone, so IFF_UP goes), and
    // switches the interface back to raw HDLC.
    EXPECT_EQ(Strings({"SIOCGIFFLAGS hdlc0 -> 0", "SIOCSIFFLAGS hdlc0 0x10 -> 0",
                       "SIOCWANDEV IF_PROTO_HDLC hdlc0 {0, 0} -> 0"}),
              interfaceRequests());
    EXPECT_EQ(IFF_POINTOPOINT, interfaces.find("hdlc0")->flags);
    EXPECT_EQ(0x2000u, interfaces.find("hdlc0")->protocol);
    // The interface becomes free again after its slot goes.
    EXPECT_EQ(Strings{"hdlc0"}, factory->freeInterfaces());
}

// channel is the slot's channel after the failure: -1 when IF_GET_IFACE fails, because the channel
// is never read then.
struct StartFailure {
    const char* request;
    const char* line;
    int channel;
};

// A failing request is logged only: no daemon, no signal of the slot's own,
// and the next start tries again.
TEST_F(DigitalModemTest, FailingStartIsLoggedAndTriedAgain)
{
    StartFailure cases[] = {
        {"SIOCWANDEV IF_GET_IFACE", "03:digital-modem: SIOCWANDEV/IF_GET_IFACE fail!", -1},
        {"SIOCWANDEV IF_PROTO_PPP", "03:digital-modem: SIOCWANDEV/IF_PROTO_PPP fail!", 300},
    };
    size_t seen = 0;
    for (const StartFailure& c : cases) {
        SCOPED_TRACE(c.request);
        interfaces.failRequest(c.request, EIO);
        Strings answers = connect();
        EXPECT_NE(std::string::npos, errors.text().find(c.line, seen));
        EXPECT_EQ(c.channel, digital()->channel());
        EXPECT_FALSE(digital()->pppd_executing());
        // A failing start sends no abort of the slot's own and leaves the protocol unchanged.
        EXPECT_FALSE(has(answers, "slot 3 signal abort"));
        EXPECT_EQ(0x2000u, interfaces.find("hdlc0")->protocol);
        // The next start succeeds and reaches pppd.
        reconnect();
        EXPECT_EQ(300, digital()->channel());
        EXPECT_TRUE(digital()->pppd_executing());
        ASSERT_TRUE(pppdStarted());
        ::kill(digital()->child_pid(), SIGTERM);
        // Waiting for pppd's exit keeps it from showing up in the next case.
        ASSERT_TRUE(await([&] { return !digital()->pppd_executing(); }));
        // Disconnecting slot 7 makes the next case's connect a fresh stream start.
        command("seq 4 slot 7 disconnect");
        interfaces.find("hdlc0")->protocol = 0x2000;
        seen = errors.text().size();
    }
}

// The failing request (null: none), the interface requests expected up to and including the
// failure, and the expected error line.
struct RestoreFailure {
    const char* request;
    Strings requests;
    const char* line;
};

// Deleting a slot never switched to PPP still takes the interface down and
// back to raw HDLC; each failing step is logged and ends the restore.
TEST_F(DigitalModemTest, DeletionRestoresTheInterface)
{
    // Each failing step is the last request sent; later restore steps are skipped.
    RestoreFailure cases[] = {
        {nullptr, {"SIOCGIFFLAGS hdlc0 -> 0", "SIOCSIFFLAGS hdlc0 0x10 -> 0", "SIOCWANDEV IF_PROTO_HDLC hdlc0 {0, 0} -> 0"}, nullptr},
        {"SIOCGIFFLAGS", {"SIOCGIFFLAGS hdlc0 -> Input/output error"}, "03:digital-modem: SIOCGIFFLAGS fail!!!"},
        {"SIOCSIFFLAGS", {"SIOCGIFFLAGS hdlc0 -> 0", "SIOCSIFFLAGS hdlc0 -> Input/output error"}, "03:digital-modem: SIOCSIFFLAGS fail!!!"},
        {"SIOCWANDEV IF_PROTO_HDLC",
         {"SIOCGIFFLAGS hdlc0 -> 0", "SIOCSIFFLAGS hdlc0 0x10 -> 0", "SIOCWANDEV IF_PROTO_HDLC hdlc0 -> Input/output error"},
         "03:digital-modem: SIOCWANDEV/IF_PROTO_HDLC fail!"},
    };
    for (const RestoreFailure& c : cases) {
        SCOPED_TRACE(c.request ? c.request : "no failure");
        // Every case destroys the slot, so cases after the first create it again, here with a
        // V.110 ddm.
        if (!digital()) {
            LGCP::Resources resources;
            factory->Query(resources);
            create([](TERM::ModemParams& params) { params.set_ddm().push_back(TERM::DigitalDataModeEnum(Mode::ddmV110)); });
            interfaces.clearLog();
        }
        ASSERT_NE(nullptr, digital());
        // The previous restore cleared IFF_UP, so the flags are set again for each case.
        interfaces.find("hdlc0")->flags = IFF_UP | IFF_POINTOPOINT;
        if (c.request)
            interfaces.failRequest(c.request, EIO);
        // The destroy is answered with success even when the restore fails.
        EXPECT_EQ(Strings{"seq 9 slot 3 success"}, destroy());
        ASSERT_TRUE(slotGone());
        EXPECT_EQ(c.requests, interfaceRequests());
        if (c.line) {
            EXPECT_NE(std::string::npos, errors.text().find(c.line));
        }
        EXPECT_TRUE(factory->modemSlots().empty());
    }
}

} // namespace
