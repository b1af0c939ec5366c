/*
 * Holds the single global set of trace switches and fills it from the configuration, each block
 * starting again from all switches off.
 */
#include "core/traces.h"

#include "framework/config/inifile.h"
#include "framework/config/reader.h"

#include <iostream>

TraceCtl traces;

void TraceCtl::Configure(IniFile::Section& section)
{
    for (IniFile::SubSection& block : section)
        Configure(block);
}

void TraceCtl::Configure(IniFile::SubSection& block)
{
    *this = TraceCtl();
    IniFile::Reader reader("traces: ", std::cerr);
    reader.mOptional.add(&signalling.hdlc, "signalling.hdlc");
    reader.mOptional.add(&signalling.zurkgw, "signalling.zurkgw");
    reader.mOptional.add(&signalling.events, "signalling.events");
    reader.mOptional.add(&monitoring.internal, "monitoring.internal");
    reader(block);
}
