#include "feed/DateText.h"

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
    int shortcuts = 0;
    for (auto* localeName : locales) {
        for (auto* zoneName : zones) {
            UErrorCode status = U_ZERO_ERROR;
            icu::Locale::setDefault(icu::Locale(localeName), status);
            icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone(zoneName));
            std::thread([&] {
                for (auto* date : dates) {
                    auto icu = displayDateThroughICU(date, rfc822DatePattern);
                    if (auto shortcut = displayDateByShortcut(date, rfc822DatePattern)) {
                        ++shortcuts;
                        EXPECT_EQ(shortcut, icu) << date << " in " << localeName << ", " << zoneName;
                    }
                    EXPECT_EQ(displayDate(date, rfc822DatePattern), icu) << date << " in " << localeName << ", " << zoneName;
                }
            }).join();
        }
    }
    test::useFixedLocaleAndZone();
    // English dates in the English locales, and the few written in French or German there.
    EXPECT_GE(shortcuts, 2 * 5 * 7 + 2 * 5);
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
