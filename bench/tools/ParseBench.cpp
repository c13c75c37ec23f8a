// kitewing-parse-bench: the parts of bench/compare-peers that run kitewing's own code.
//   throughput [--seconds S] PATH...   MB/s of the parse path and of a bare libxml2 parse over the
//                                      corpus (files, or every *.xml below a folder), rounds of
//                                      the two interleaved so both see the same machine
//   memory [--libxml2] FILE            peak memory added by parsing FILE, against its size; with
//                                      --libxml2, by a bare libxml2 parse of it into a whole tree
//   generate BYTES                     a realistic news feed of about BYTES on standard output
#include "feed/parse/FeedDecoding.h"
#include "support/BenchData.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

int throughput(double seconds, const std::vector<std::string>& paths)
{
    auto corpus = kw::bench::readCorpus(paths);
    size_t bytes = 0;
    for (auto& document : corpus)
        bytes += document.bytes.size();
    if (corpus.empty() || bytes == 0) {
        std::fprintf(stderr, "kitewing-parse-bench: no feed documents in the corpus\n");
        return 1;
    }
    auto kitewingRound = [&] {
        for (auto& document : corpus) {
            auto feed = kw::parseFeedBody(document.bytes);
            if (!feed)
                std::abort();
        }
    };
    auto libxml2Round = [&] {
        for (auto& document : corpus) {
            xmlFreeDoc(kw::bench::bareLibXML2Parse(document.bytes));
        }
    };
    kitewingRound(); // warm: per-thread formatters, the entity table, caches
    libxml2Round();
    double kitewingTime = 0, libxml2Time = 0;
    long rounds = 0;
    auto start = Clock::now();
    while (secondsSince(start) < seconds || rounds < 3) {
        auto t = Clock::now();
        kitewingRound();
        kitewingTime += secondsSince(t);
        t = Clock::now();
        libxml2Round();
        libxml2Time += secondsSince(t);
        ++rounds;
    }
    double megabytes = static_cast<double>(bytes) * static_cast<double>(rounds) / 1e6;
    std::printf("documents %zu bytes %zu rounds %ld\n", corpus.size(), bytes, rounds);
    std::printf("kitewing %.3f\n", megabytes / kitewingTime);
    std::printf("libxml2 %.3f\n", megabytes / libxml2Time);
    return 0;
}

long peakKilobytes()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

int memory(const std::string& path, bool bareLibXML2)
{
    auto corpus = kw::bench::readCorpus({ path });
    if (corpus.size() != 1) {
        std::fprintf(stderr, "kitewing-parse-bench: cannot read %s\n", path.c_str());
        return 1;
    }
    auto& body = corpus[0].bytes;
    long before = peakKilobytes(); // the process with the body already read
    size_t entries = 0;
    if (bareLibXML2) {
        xmlFreeDoc(kw::bench::bareLibXML2Parse(body));
    } else {
        entries = kw::parseFeedBody(body)->entryCount();
    }
    long after = peakKilobytes();
    double size = static_cast<double>(body.size());
    double added = static_cast<double>(after - before) * 1024;
    std::printf("feed_bytes %zu entries %zu peak_added_bytes %.0f added_ratio %.2f with_body_ratio %.2f\n", body.size(), entries, added,
                added / size, (added + size) / size);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    kw::bench::silenceLog();
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() >= 2 && args[0] == "generate") {
        std::string feed = kw::bench::generateNewsFeed(0, std::strtoull(args[1].c_str(), nullptr, 10));
        std::fwrite(feed.data(), 1, feed.size(), stdout);
        return 0;
    }
    if (args.size() == 2 && args[0] == "memory")
        return memory(args[1], false);
    if (args.size() == 3 && args[0] == "memory" && args[1] == "--libxml2")
        return memory(args[2], true);
    if (!args.empty() && args[0] == "throughput") {
        double seconds = 3;
        size_t first = 1;
        if (args.size() > 2 && args[1] == "--seconds") {
            seconds = std::atof(args[2].c_str());
            first = 3;
        }
        return throughput(seconds, { args.begin() + static_cast<long>(first), args.end() });
    }
    std::fprintf(stderr, "usage: kitewing-parse-bench throughput [--seconds S] PATH... | memory [--libxml2] FILE | generate BYTES\n");
    return 2;
}
