#pragma once

namespace kw {

// Whether the app can reach the internet now, and whether Wi-Fi is available. Main thread only.
class NetworkCheck {
public:
    // True unless the reachability service says the internet is unreachable. The first time in
    // the process's life that it is unreachable, the user is told once with an alert.
    static bool hasInternet();
    // True on Wi-Fi; never shows anything.
    static bool hasWiFi();

    static constexpr const char* alertTitle = "http error";
    static constexpr const char* alertMessage = "Unable to download new content because this computer does not have connectivity to "
                                                "the Internet.\n\nPlease retry when you establish connectivity.";
    static constexpr const char* alertButton = "OK";

    // Tests only: let the next offline check alert again, as in a new process.
    static void resetForTesting();
};

} // namespace kw
