#ifndef KELVORD_TESTS_FRAMEWORK_CONFIG_CONFIG_TEXT_H
#define KELVORD_TESTS_FRAMEWORK_CONFIG_CONFIG_TEXT_H

#include "framework/config/inifile.h"

#include <sstream>
#include <string>

namespace ConfigText {

// Parses configuration text into `file`.
inline void parse(IniFile::File& file, const std::string& text)
{
    std::istringstream in(text);
    in >> file;
}

// The model in one line: each block as "[name]@line" followed by its
// occurrences as " key='value'@line", blocks ended by ";".
inline std::string render(const IniFile::File& file)
{
    std::ostringstream out;
    for (const IniFile::Section& section : file) {
        for (const IniFile::SubSection& block : section) {
            out << '[' << section.GetName() << "]@" << block.GetLineNo();
            for (const IniFile::Key& key : block)
                for (const IniFile::SubKey& occurrence : key)
                    out << ' ' << key.GetName() << "='" << occurrence.GetStr() << "'@"
                        << occurrence.GetLineNo();
            out << ';';
        }
    }
    return out.str();
}

} // namespace ConfigText

#endif
