#include "platform/headless/HeadlessPlatform.h"
#include "platform/ui/drawing/Font.h"

#include <gtest/gtest.h>

// Every test program runs on the headless backend. Its loop uses the real clock on the main
// thread; tests that drive time themselves install a manual one (support/MainLoop.h). Text uses
// the project's own fonts, so it measures the same on every machine.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    kw::useFontConfiguration(KW_FONT_CONFIGURATION);
    kw::Platform::install(std::make_shared<kw::HeadlessPlatform>(kw::HeadlessRunLoop::ClockMode::Real));
    return RUN_ALL_TESTS();
}
