#include "support/FixedLocale.h"

#include <gtest/gtest.h>

namespace {

class FixedLocaleEnvironment : public ::testing::Environment {
public:
    void SetUp() override { kw::test::useFixedLocaleAndZone(); }
};

// Every feed test sees dates in US English and UTC.
[[maybe_unused]] const auto* environment = ::testing::AddGlobalTestEnvironment(new FixedLocaleEnvironment);

} // namespace
