#pragma once

#include "support/TempFolder.h"

#include <clocale>
#include <cstdlib>
#include <memory>
#include <string>

namespace kw::test {

// Puts the whole process in German, whose C library writes and reads numbers with a decimal
// comma ("1,5"), for as long as the object lives; "C" again afterwards. Number readers must not
// care. A machine that has not generated de_DE.UTF-8 (a fresh Debian has only C and POSIX) gets it
// built into a temp folder with localedef, which needs the `locales` package's sources
// (scripts/bootstrap installs it).
class CommaDecimalLocale {
public:
    CommaDecimalLocale()
    {
        if (trySet())
            return;
        m_folder = std::make_unique<TempFolder>();
        std::string command = "localedef -i de_DE -f UTF-8 '" + (*m_folder / name).string() + "' >/dev/null 2>&1";
        // localedef exits with 1 after mere warnings; whether setlocale takes the result decides.
        [[maybe_unused]] int status = std::system(command.c_str());
        setenv("LOCPATH", m_folder->path().c_str(), 1);
        trySet();
    }
    ~CommaDecimalLocale()
    {
        std::setlocale(LC_ALL, "C");
        if (m_folder)
            unsetenv("LOCPATH");
    }
    CommaDecimalLocale(const CommaDecimalLocale&) = delete;
    CommaDecimalLocale& operator=(const CommaDecimalLocale&) = delete;

    // False when no comma locale could be set; the test cannot show anything then.
    bool isSet() const { return m_set; }

    static constexpr const char* name = "de_DE.UTF-8";

private:
    bool trySet()
    {
        m_set = std::setlocale(LC_ALL, name) && std::localeconv()->decimal_point == std::string(",");
        return m_set;
    }

    std::unique_ptr<TempFolder> m_folder;
    bool m_set = false;
};

} // namespace kw::test
