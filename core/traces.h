#ifndef KELVORD_CORE_TRACES_H
#define KELVORD_CORE_TRACES_H

namespace IniFile {
class Section;
class SubSection;
} // namespace IniFile

// The trace switches: optional diagnostic lines of a few components, read once
// at start-up from the configuration section "traces" and only read after
// that. Every switch is off until the configuration says otherwise.
//
//     [traces]
//     signalling.hdlc = yes
//
// The constructors are constexpr, so the global `traces` is constant-
// initialised: a component built during static initialisation reads it off,
// whatever the order of the source files.
class TraceCtl {
public:
    struct Signalling {
        constexpr Signalling() = default;
        bool hdlc = false;    // "signalling.hdlc": the HDLC channels and HDLC package slots
        bool zurkgw = false;  // "signalling.zurkgw": read by nothing yet
        bool events = false;  // "signalling.events": the voice-processing events
    };
    struct Monitoring {
        constexpr Monitoring() = default;
        bool internal = false;  // "monitoring.internal": the monitoring checks and status files
    };

    constexpr TraceCtl() = default;

    // Configures from every block of the section in file order, each block
    // starting from all switches off, so the last block decides; a section
    // without blocks changes nothing.
    void Configure(IniFile::Section& section);
    // All switches off, then the block's keys. An absent key, or a value or a
    // repetition the configuration reader rejects (a "traces: " line on the
    // error stream), leaves its switch off.
    void Configure(IniFile::SubSection& block);

    Signalling signalling;
    Monitoring monitoring;
};

extern TraceCtl traces;

#endif
