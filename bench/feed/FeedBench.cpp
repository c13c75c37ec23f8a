// The feed engine's speed, each figure beside what it is compared with in the same run:
//   Parse/<doc>        body bytes to a normalised Feed (encoding detection, libxml2 DOM, RSS/Atom
//                      parser, normaliser), beside LibXML2/<doc>: a bare xmlReadMemory of the same
//                      bytes, the floor no DOM-based parser can go below.
//   Archive*/Reparse   storing and reading back the archive of a 100-entry feed with 100
//                      thumbnails, beside parsing that feed again from its source document.
//                      A write costs the main thread only ArchiveSnapshot (the copy it takes);
//                      its thread then does ArchiveEncode, of which ArchiveRecord is the records
//                      without the bytes.
//   Merge              folding 100 fresh entries into 100 stored ones, and into an archive of
//                      200,000 (every stored entry is looked up before the story limit applies).
#include "feed/parse/FeedDecoding.h"
#include "platform/foundation/PropertyList.h"
#include "support/BenchData.h"

#include <benchmark/benchmark.h>

namespace {

using kw::bench::Document;

size_t totalBytes(const std::vector<const Document*>& documents)
{
    size_t total = 0;
    for (auto* document : documents)
        total += document->bytes.size();
    return total;
}

void parsePath(benchmark::State& state, std::vector<const Document*> documents)
{
    for (auto _ : state) {
        for (auto* document : documents)
            benchmark::DoNotOptimize(kw::parseFeedBody(document->bytes));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * totalBytes(documents)));
}

void bareLibXML2(benchmark::State& state, std::vector<const Document*> documents)
{
    for (auto _ : state) {
        for (auto* document : documents) {
            xmlDocPtr parsed = kw::bench::bareLibXML2Parse(document->bytes);
            benchmark::DoNotOptimize(parsed);
            xmlFreeDoc(parsed);
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * totalBytes(documents)));
}

void archiveEncode(benchmark::State& state)
{
    auto feed = kw::bench::feedWithThumbnails(100);
    for (auto _ : state)
        benchmark::DoNotOptimize(feed->archivedData());
}

// What an archive write costs the main thread: the copy it takes there (see Feed.h).
void archiveSnapshot(benchmark::State& state)
{
    auto feed = kw::bench::feedWithThumbnails(100);
    for (auto _ : state)
        benchmark::DoNotOptimize(feed->snapshot());
}

void archiveRecord(benchmark::State& state)
{
    auto feed = kw::bench::feedWithThumbnails(100);
    for (auto _ : state)
        benchmark::DoNotOptimize(feed->encode());
}

void archiveDecode(benchmark::State& state)
{
    auto archive = kw::bench::feedWithThumbnails(100)->archivedData();
    for (auto _ : state) {
        auto feed = kw::Feed::unarchive(archive);
        if (!feed || feed->entryCount() != 100 || !feed->entries()[99]->thumbnailImage())
            state.SkipWithError("the archive did not read back whole");
        benchmark::DoNotOptimize(feed);
    }
    state.counters["archive_bytes"] = static_cast<double>(archive.size());
}

// The property-list part of reading an archive, without making entries and images of it.
void archivePropertyList(benchmark::State& state)
{
    auto archive = kw::bench::feedWithThumbnails(100)->archivedData();
    for (auto _ : state)
        benchmark::DoNotOptimize(kw::PropertyList::read(std::span<const std::uint8_t>(archive)));
}

void reparseSource(benchmark::State& state)
{
    auto source = kw::bench::generateNewsFeed(100);
    std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(source.data()), source.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(kw::parseFeedBody(bytes));
    state.counters["source_bytes"] = static_cast<double>(source.size());
}

void merge(benchmark::State& state)
{
    // A refresh: 100 stored entries, 100 fresh ones of which 80 are the stored ones again.
    auto stored = kw::bench::feedWithThumbnails(120)->entries();
    auto source = kw::bench::generateNewsFeed(120);
    auto freshEntries = kw::parseFeedBody({ reinterpret_cast<const std::uint8_t*>(source.data()), source.size() })->entries();
    for (auto _ : state) {
        state.PauseTiming();
        auto old = kw::Feed::create();
        old->setEntries({ stored.begin() + 20, stored.end() });
        auto fresh = kw::Feed::create();
        kw::EntryList entries;
        for (size_t i = 0; i < 100; ++i)
            entries.push_back(std::make_shared<kw::Entry>(*freshEntries[i]));
        fresh->setEntries(std::move(entries));
        state.ResumeTiming();
        old->mergeFeed(fresh, 100);
        benchmark::DoNotOptimize(old);
    }
}

// A refresh against a very large archive: the stored entries are plain records with guids, 80 of
// the 100 fresh ones among them, and every stored entry is matched before the limit cuts the list.
void mergeLarge(benchmark::State& state)
{
    auto storedCount = static_cast<size_t>(state.range(0));
    auto withGuid = [](size_t n) {
        auto entry = kw::Entry::create();
        entry->setGuid("http://news.example.com/2026/11/story-" + std::to_string(n));
        entry->setThumbnail("http://news.example.com/thumbnails/" + std::to_string(n) + ".png");
        return entry;
    };
    kw::EntryList stored;
    stored.reserve(storedCount);
    for (size_t i = 0; i < storedCount; ++i)
        stored.push_back(withGuid(i));
    for (auto _ : state) {
        state.PauseTiming();
        auto old = kw::Feed::create();
        old->setEntries(stored);
        auto fresh = kw::Feed::create();
        kw::EntryList entries;
        for (size_t i = 0; i < 100; ++i)
            entries.push_back(withGuid(storedCount - 80 + i));
        fresh->setEntries(std::move(entries));
        state.ResumeTiming();
        old->mergeFeed(fresh, 100);
        benchmark::DoNotOptimize(old);
    }
}

} // namespace

int main(int argc, char** argv)
{
    kw::bench::silenceLog();
    static const auto corpus = kw::bench::fixtureCorpus();
    std::vector<const Document*> all;
    for (auto& document : corpus) {
        all.push_back(&document);
        benchmark::RegisterBenchmark(("Parse/" + document.name).c_str(), parsePath, std::vector<const Document*> { &document });
        benchmark::RegisterBenchmark(("LibXML2/" + document.name).c_str(), bareLibXML2, std::vector<const Document*> { &document });
    }
    benchmark::RegisterBenchmark("Parse/corpus", parsePath, all);
    benchmark::RegisterBenchmark("LibXML2/corpus", bareLibXML2, all);
    benchmark::RegisterBenchmark("ArchiveSnapshot/100_entries_100_thumbnails", archiveSnapshot);
    benchmark::RegisterBenchmark("ArchiveRecord/100_entries_100_thumbnails", archiveRecord);
    benchmark::RegisterBenchmark("ArchiveEncode/100_entries_100_thumbnails", archiveEncode);
    benchmark::RegisterBenchmark("ArchiveDecode/100_entries_100_thumbnails", archiveDecode);
    benchmark::RegisterBenchmark("ArchiveDecode/property_list_only", archivePropertyList);
    benchmark::RegisterBenchmark("Reparse/100_entries_source", reparseSource);
    benchmark::RegisterBenchmark("Merge/100_fresh_into_100_stored", merge);
    benchmark::RegisterBenchmark("Merge/100_fresh_into_stored", mergeLarge)->Arg(200'000)->Unit(benchmark::kMillisecond);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
