/*
 * Checks how TraceCtl reads its four on/off switches from the traces section of a parsed
 * configuration. Both the global instance and a new one start all off, and the last block of the
 * section decides. Values the reader rejects and keys given twice are ignored, with each problem
 * reported on the error stream under the traces prefix.
 */
#include "core/traces.h"

#include "framework/config/inifile.h"
#include "tests/framework/config/config_text.h"
#include "tests/framework/test_support.h"

#include <gtest/gtest.h>

#include <iostream>
#include <string>

namespace {

// The four switches as one word, in the order of the table: "hdlc zurkgw
// events internal", each as 1 or 0.
std::string switches(const TraceCtl& t)
{
    std::string out;
    for (bool on : {t.signalling.hdlc, t.signalling.zurkgw, t.signalling.events, t.monitoring.internal})
        out += on ? '1' : '0';
    return out;
}

TEST(TraceCtl, StartsWithEverySwitchOff)
{
    EXPECT_EQ(switches(traces), "0000");
    EXPECT_EQ(switches(TraceCtl()), "0000");
}

// Each case starts from every switch on: a section without blocks changes
// nothing, and every block starts from all off.
TEST(TraceCtl, TakesTheSwitchesOfTheLastBlockOfSectionTraces)
{
    struct Case {
        const char* what;
        const char* config;
        const char* expected;
    } cases[] = {
        {"no traces section", "[other]\nsignalling.hdlc = true\n", "1111"},
        {"events only", "[traces]\nsignalling.events = true\n", "0010"},
        {"every key, every word of the reader",
         "[traces]\nsignalling.hdlc = yes\nsignalling.zurkgw = enabled\n"
         "signalling.events = 1\nmonitoring.internal = enable\n",
         "1111"},
        {"false words", "[traces]\nsignalling.hdlc = no\nsignalling.zurkgw = disabled\nsignalling.events = 0\n",
         "0000"},
        {"two blocks: the last decides", "[traces]\nsignalling.hdlc = true\n[traces]\nmonitoring.internal = true\n",
         "0001"},
        {"a value the reader rejects", "[traces]\nsignalling.hdlc = maybe\nsignalling.events = yes\n", "0010"},
        {"a repeated key", "[traces]\nsignalling.hdlc = yes\nsignalling.hdlc = yes\n", "0000"},
    };
    for (const Case& c : cases) {
        IniFile::File file;
        ConfigText::parse(file, c.config);
        TraceCtl t;
        // Setting every switch on makes each off in the expected word come from Configure; for
        // example, the rejected-value case gives 0010 because hdlc is dropped and stays off while
        // events is set.
        t.signalling.hdlc = t.signalling.zurkgw = t.signalling.events = t.monitoring.internal = true;
        // Keeps the reports of bad values out of the test output.
        testsupport::Capture err(std::cerr);
        t.Configure(file["traces"]);
        EXPECT_EQ(switches(t), c.expected) << c.what;
    }
}

TEST(TraceCtl, ReportsBadValuesWithItsPrefixOnTheErrorStream)
{
    IniFile::File file;
    ConfigText::parse(file, "[traces]\nsignalling.hdlc = maybe\nmonitoring.internal = on\nmonitoring.internal = 1\n");
    testsupport::Capture err(std::cerr);
    TraceCtl t;
    t.Configure(file["traces"]);
    EXPECT_EQ(err.text(),
              "traces: optional key \"signalling.hdlc\" has invalid value=\"maybe\", line 2. Key will be ignored.\n"
              "traces: optional key \"monitoring.internal\" is duplicated!\n"
              "traces:  first occurence at 3 line.\n"
              "traces:  second occurence at 4 line. Both keys will be ignored.\n");
}

} // namespace
