#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace kw::fuzz {

// Each target takes bytes as they could arrive from outside and runs them through the code that
// meets them in the app. The fuzzers call them; the regression test replays the stored inputs
// through the same functions under AddressSanitizer.

// A downloaded body: encoding detection, XML parse, RSS/RDF or Atom parser, normaliser; then the
// resulting feed is archived, read back, merged and rendered the way a tab and an entry page do.
void feedBody(std::span<const std::uint8_t> bytes);
// A feed archive file from the device.
void feedArchive(std::span<const std::uint8_t> bytes);
// A bundle's global.plist: parsed, every value read with the configuration readers, and checked
// the way `kitewing check` does.
void configuration(std::span<const std::uint8_t> bytes);
// Text with character references, and text to encode for XML.
void entities(std::span<const std::uint8_t> bytes);
// A feed address as typed into a configuration.
void feedURL(std::span<const std::uint8_t> bytes);
// An address from a feed, a page or a service, as the first line, and a reference to resolve
// against it, as the rest: the address policy at every door, the browser link rewrite, the web
// origin and the resolution of relative addresses. Whatever the policy lets through is of an
// allowed scheme, and a relative reference resolved against a web address stays on the web.
void addresses(std::span<const std::uint8_t> bytes);
// A downloaded or stored thumbnail: decoded at once and deferred; what decodes stays within the
// image limits.
void image(std::span<const std::uint8_t> bytes);

using Target = void (*)(std::span<const std::uint8_t>);
// nullptr for an unknown name.
Target targetNamed(std::string_view name);
// Discards log lines: a fuzzer would otherwise spend its time writing them.
void silenceLog();

} // namespace kw::fuzz
