#include "framework/config/reader.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

namespace {

enum Kind : int { kindA = 1, kindB = 2 };
const IniFile::Symbol<Kind> kindNames[] = {{"a", kindA}, {"b", kindB}, {nullptr, kindA}};

} // namespace

// Parses any bytes as a configuration file, then reads every block of every
// section with bindings of each kind and dumps the model.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    IniFile::File file;
    in >> file;

    std::ostringstream sink;
    std::string host;
    bool flag = false;
    Kind kind = kindA;
    IniFile::Reader reader("fuzz: ", sink);
    reader.mRequired.add(&host, "host");
    reader.mOptional.add(&flag, "flag");
    reader.mOptional.add(&kind, "kind", kindNames);

    for (IniFile::Section& section : file) {
        for (IniFile::SubSection& block : section) {
            reader.parse(block);
            for (IniFile::Key& key : block) {
                IniFile::SubKey& value = key.GetLastSubKey();
                value.GetInt(0);
                value.GetFloat(0);
                value.GetBool(false);
            }
        }
    }
    file.Dump(sink);
    return 0;
}
