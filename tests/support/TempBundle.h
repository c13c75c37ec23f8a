#pragma once

#include "platform/foundation/Paths.h"
#include "support/TempFolder.h"

namespace kw::test {

// A fresh, empty bundle folder the app reads its configuration and resources from while the test
// runs; the bundle folder before it is put back when the test ends.
class TempBundle : public TempFolder {
public:
    TempBundle()
        : m_saved(Paths::bundleFolder())
    {
        Paths::setBundleFolder(path());
    }
    ~TempBundle() { Paths::setBundleFolder(m_saved); }

private:
    std::filesystem::path m_saved;
};

} // namespace kw::test
