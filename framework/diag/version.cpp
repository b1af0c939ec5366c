/*
 * Defines this binary's build record as a snapshot with build 0 and empty text, and maps each
 * version type to a name and a one-letter suffix. Printing a Version writes only its tag.
 */
#include "framework/diag/version.h"

#include "framework/diag/build_info.h"

#include <ostream>

const Version Version::current(Version::Snapshot, 0, "", KELVORD_BUILD_USER, KELVORD_BUILD_TIME,
                               KELVORD_VERSION_TAG, "ppc");

void Version::put(std::ostream& os) const
{
    os << tag_;
}

const char* version_string(Version::Type type)
{
    switch (type) {
    case Version::Snapshot: return "snapshot";
    case Version::Test: return "test";
    case Version::Release: return "release";
    case Version::UnitTest: return "unit-test";
    }
    // Reached only for a value outside the enumeration, such as an integer cast to Type.
    return "unknown";
}

const char* version_suffix(Version::Type type)
{
    switch (type) {
    case Version::Snapshot: return "S";
    case Version::Test: return "T";
    case Version::Release: return "R";
    // Unit-test builds share the test suffix.
    case Version::UnitTest: return "T";
    }
    return "U";
}

std::ostream& operator<<(std::ostream& os, const Version& version)
{
    version.put(os);
    return os;
}

std::ostream& operator<<(std::ostream& os, Version::Type type)
{
    return os << version_string(type);
}
