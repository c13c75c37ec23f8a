#include "feed/text/DateText.h"

#include "support/FixedLocale.h"

#include <gtest/gtest.h>

#include <thread>
#include <unicode/locid.h>
#include <unicode/timezone.h>

namespace kw {
namespace {

// The shortcut for everyday RFC 822 dates must say exactly what ICU says, in any locale and zone;
// where it cannot be sure it must step aside. Formatters are per thread and take the locale and
// zone current when they are built, so each pair runs on a thread of its own.
TEST(DateText, ShortcutAgreesWithICUInEveryLocaleAndZone)
{
    const char* locales[] = { "en_US", "en_GB", "fr_FR", "de_DE", "ar_EG", "th_TH", "ja_JP" };
    const char* zones[] = { "UTC", "America/New_York", "Asia/Kolkata", "Australia/Lord_Howe", "Pacific/Chatham" };
    const char* dates[] = {
        "Fri, 11 Dec 2026 15:04:05 +0000",
        "Fri, 11 Dec 2026 15:04:05",
        "Fri, 11 Dec 2026 00:04:05 GMT",
        "Fri, 11 Dec 2026 12:00:00 -0830",
        "Fri, 11 Dec 2026 10:04:05 EST",
        "Fri, 11 Dec 2026 15:04:05 +05:30",
        "Fri, 11 Dec 2026 15:04:05 +02",
        "Fri, 11 Dec 2026 15:04:05 not a zone",
        "Fri, 1 Dec 2026 15:04:05 +0000",   // wrong weekday: ICU decides
        "Sun, 08 Mar 2026 02:30:00",        // a wall time New York skips
        "Sun, 01 Nov 2026 01:30:00",        // one New York has twice
        "Sat, 29 Feb 2020 23:59:59 +1400",
        "Thu, 31 Dec 1998 23:59:60 +0000",  // leap second
        "Mon, 02 Jan 06 15:04:05 -0700",    // two-digit year
        "Fri, 11 Dec 2026 9:4:5 +0000",
        "Fri,  11 Dec 2026 15:04:05 +0000",
        "fri, 11 dec 2026 15:04:05 +0000",
        "Fri, 11 Dec 2026 15:04:05 +0000 trailing",
        "Ven, 11 Dec 2026 15:04:05 +0000",
        "ven., 11 déc. 2026 15:04:05 +0000",
        "Fr., 11 Dez. 2026 15:04:05 +0000",
        "Fri, 11 Dec 12026 15:04:05 +0000",
        "Fri, 11 Dec 2026",
        "",
    };
    const char* isoDates[] = {
        "2026-12-08T09:30:45Z",
        "2026-12-08T09:30:45+01:00",
        "2026-12-08T09:30:45-0800",
        "2026-12-08T23:30:45+05:45",
        "2026-03-08T02:30:00-05:00",
        "2024-02-29T00:00:00Z",
        "2026-12-08T09:30:45.123Z", // fractions: ICU decides
        "2026-02-30T09:30:45Z",
        "2026-12-08T24:00:00Z",
        "2026-12-08 09:30:45",
        "2026-12-08T09:30:45",
        "2026-12-08T09:30:45+1:00",
        "Fri, 11 Dec 2026 15:04:05 +0000",
    };
    int shortcuts = 0;
    for (auto* localeName : locales) {
        for (auto* zoneName : zones) {
            UErrorCode status = U_ZERO_ERROR;
            icu::Locale::setDefault(icu::Locale(localeName), status);
            icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone(zoneName));
            std::thread([&] {
                auto compare = [&](const char* date, const char* pattern) {
                    auto icu = displayDateThroughICU(date, pattern);
                    if (auto shortcut = displayDateByShortcut(date, pattern)) {
                        ++shortcuts;
                        EXPECT_EQ(shortcut, icu) << date << " in " << localeName << ", " << zoneName;
                    }
                    EXPECT_EQ(displayDate(date, pattern), icu) << date << " in " << localeName << ", " << zoneName;
                };
                for (auto* date : dates)
                    compare(date, rfc822DatePattern);
                for (auto* date : isoDates)
                    compare(date, iso8601DatePattern);
            }).join();
        }
    }
    test::useFixedLocaleAndZone();
    // English dates in the English locales, the few written in French or German there, and the
    // ISO dates in every locale with ASCII digits and the Gregorian calendar.
    EXPECT_GE(shortcuts, 2 * 5 * 7 + 2 * 5 + 4 * 5 * 5);
}

TEST(DateText, ShortcutReadsTheZoneTheDateNames)
{
    // On a fresh thread: this test's own formatters, built in US English and UTC.
    std::thread([] {
        EXPECT_EQ(displayDate("Fri, 11 Dec 2026 15:04:05 +0200", rfc822DatePattern), "Fri, 11 Dec 2026 1:04:05 PM");
        EXPECT_EQ(displayDate("Thu, 10 Dec 2026 23:30:00 -0100", rfc822DatePattern), "Fri, 11 Dec 2026 12:30:00 AM");
        EXPECT_EQ(displayDate("Fri, 11 Dec 2026 12:00:00", rfc822DatePattern), "Fri, 11 Dec 2026 12:00:00 PM");
        EXPECT_EQ(displayDate("yesterday", rfc822DatePattern), std::nullopt);
    }).join();
}

} // namespace
} // namespace kw
