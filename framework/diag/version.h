#ifndef KELVORD_FRAMEWORK_DIAG_VERSION_H
#define KELVORD_FRAMEWORK_DIAG_VERSION_H

#include <iosfwd>

// The build record. Version::current is made by the build (user, time and tag
// come from the build configuration) and exists before any other static
// object is constructed, so the system-log identity may be named after its tag
// during static initialisation.
class Version {
public:
    enum Type { Snapshot = 0, Test = 1, Release = 2, UnitTest = 3 };

    constexpr Version(Type type, int build, const char* text, const char* user, const char* time,
                      const char* tag, const char* architecture)
        : type_(type), build_(build), text_(text), user_(user), time_(time), tag_(tag),
          architecture_(architecture)
    {
        update();
    }

    constexpr void update() {}

    Type type() const { return type_; }
    int build() const { return build_; }
    const char* text() const { return text_; }
    const char* user() const { return user_; }
    // "2021-12-09 12:50"
    const char* time() const { return time_; }
    // "T211209-1250": T, two-digit year, month and day, "-", hour and minute.
    const char* tag() const { return tag_; }
    const char* architecture() const { return architecture_; }

    // Writes the tag and nothing else.
    void put(std::ostream& os) const;

    static const Version current;

private:
    Type type_;
    int build_;
    const char* text_;
    const char* user_;
    const char* time_;
    const char* tag_;
    const char* architecture_;
};

// "snapshot", "test", "release", "unit-test"; "unknown" for any other value.
const char* version_string(Version::Type type);
// "S", "T", "R", "T"; "U" for any other value.
const char* version_suffix(Version::Type type);

std::ostream& operator<<(std::ostream& os, const Version& version);
std::ostream& operator<<(std::ostream& os, Version::Type type);

#endif
