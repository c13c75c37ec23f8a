#pragma once

#include <cstdlib>
#include <unicode/locid.h>
#include <unicode/timezone.h>

namespace kw::test {

// Dates are parsed and shown in the device's locale and time zone. Tests that look at dates run
// in US English and UTC, whatever the machine says; call this before the first date is formatted
// on any thread (formatters are built once per thread).
inline void useFixedLocaleAndZone()
{
    setenv("TZ", "UTC", 1);
    setenv("LC_ALL", "en_US.UTF-8", 1);
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("en_US"), status);
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("UTC"));
}

} // namespace kw::test
