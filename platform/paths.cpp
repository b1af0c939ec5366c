/*
 * Keeps one process-wide root, read once from KELVORD_ROOT on first use or replaced by setRoot,
 * with trailing slashes cut, and puts it in front of absolute paths: with the root "/tmp/r/",
 * "/dev/log" maps to "/tmp/r/dev/log".
 */
#include "platform/paths.h"

#include <cstdlib>

namespace Platform {
namespace {

std::string trimmed(std::string directory)
{
    while (!directory.empty() && directory.back() == '/')
        directory.pop_back();
    return directory;
}

std::string& current()
{
    static std::string root = [] {
        const char* value = std::getenv("KELVORD_ROOT");
        return trimmed(value ? value : "");
    }();
    return root;
}

} // namespace

const std::string& root()
{
    return current();
}

void setRoot(const std::string& directory)
{
    current() = trimmed(directory);
}

std::string path(const std::string& absolute)
{
    if (absolute.empty() || absolute.front() != '/')
        return absolute;
    return current() + absolute;
}

} // namespace Platform
