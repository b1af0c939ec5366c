/*
 * File-system helpers that pass each system path through Platform::path before opening it: writing
 * a string's octets to a file, checking that a directory opens, and removing selected entries of a
 * directory.
 */
#include "monitoring/status_files.h"

#include "platform/paths.h"

#include <dirent.h>

namespace Monitoring {

void writeText(std::FILE* file, const std::string& text)
{
    std::fwrite(text.data(), 1, text.size(), file);
}

bool directoryOpens(const std::string& path)
{
    DIR* opened = opendir(Platform::path(path).c_str());
    if (!opened)
        return false;
    closedir(opened);
    return true;
}

bool removeEntries(const std::string& directory, const std::function<bool(const std::string&)>& select)
{
    std::string rooted = Platform::path(directory);
    DIR* opened = opendir(rooted.c_str());
    if (!opened)
        return false;
    while (const dirent* entry = readdir(opened)) {
        std::string name = entry->d_name;
        if (name != "." && name != ".." && select(name))
            std::remove((rooted + name).c_str());
    }
    closedir(opened);
    return true;
}

} // namespace Monitoring
