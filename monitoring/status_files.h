#ifndef KELVORD_MONITORING_STATUS_FILES_H
#define KELVORD_MONITORING_STATUS_FILES_H

#include <sys/types.h>

#include <cstdio>
#include <functional>
#include <string>

// The file-system steps shared by the status holder's parts. Every path is a
// system path, used under the path root.
namespace Monitoring {

// Directories are readable by every program of the board that reads the
// status files and writable by the daemon only.
constexpr mode_t directoryMode = 0755;

void writeText(std::FILE* file, const std::string& text);

// Whether the directory can be opened.
bool directoryOpens(const std::string& path);

// Removes each entry directly under `directory` whose name `select` accepts
// ("." and ".." are never offered): files and links go, a directory only
// when it is empty; failures are ignored. False when the directory cannot be
// opened.
bool removeEntries(const std::string& directory, const std::function<bool(const std::string&)>& select);

} // namespace Monitoring

#endif
