#include "feed/store/FeedArchiver.h"

#include "feed/fetch/FeedParser.h"
#include "platform/crypto/MD5.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/QuotedText.h"
#include "platform/foundation/RunLoop.h"

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

namespace kw {

namespace {

// Background writes are detached threads (one per request); this counts them so that a tool
// about to exit, or a test, can wait for them.
struct PendingWrites {
    std::mutex mutex;
    std::condition_variable done;
    int count = 0;
};

PendingWrites& pendingWrites()
{
    static auto* pending = new PendingWrites;
    return *pending;
}

void inBackground(std::function<void()> work)
{
    auto& pending = pendingWrites();
    {
        std::lock_guard lock(pending.mutex);
        ++pending.count;
    }
    std::thread([work = std::move(work), &pending] {
        work();
        std::lock_guard lock(pending.mutex);
        if (--pending.count == 0)
            pending.done.notify_all();
    }).detach();
}

// Writes of one file are coalesced: a screen asks for one after every merge and after every
// thumbnail that arrives, and a burst of thumbnails would otherwise start a thread and encode the
// whole feed once per image. Each file has at most one write in flight and at most one waiting;
// a request made while one waits replaces it (the waiting one was older, so nobody needs it).
// The writer thread takes the waiting write when it is done, so the file always ends with the
// state asked for last, and a burst costs the write in flight plus one.
struct PathWrites {
    // The write waiting for the one in flight, if any.
    std::function<void()> waiting;
    // For a feed archive, the copy the newest request will write: what a reader asking meanwhile
    // is given, since the file does not hold it yet.
    std::shared_ptr<const Feed> newest;
};

struct WriteOrder {
    std::mutex mutex;
    // The files with a write in flight.
    std::map<std::filesystem::path, PathWrites> paths;
    std::uint64_t written = 0;
};

WriteOrder& writeOrder()
{
    static auto* order = new WriteOrder;
    return *order;
}

// `write` makes the bytes and stores them; it runs on a background thread, now or after the
// write of the same file in flight, unless a later request replaces it first.
void requestWrite(const std::filesystem::path& path, std::function<void()> write, std::shared_ptr<const Feed> feed = nullptr)
{
    auto& order = writeOrder();
    {
        std::lock_guard lock(order.mutex);
        auto found = order.paths.find(path);
        if (found != order.paths.end()) {
            found->second.waiting = std::move(write);
            found->second.newest = std::move(feed);
            return;
        }
        order.paths.emplace(path, PathWrites { nullptr, std::move(feed) });
    }
    inBackground([path, write = std::move(write), &order]() mutable {
        for (;;) {
            write();
            std::lock_guard lock(order.mutex);
            ++order.written;
            auto& writes = order.paths.at(path);
            if (!writes.waiting) {
                order.paths.erase(path);
                return;
            }
            write = std::move(writes.waiting);
            writes.waiting = nullptr;
        }
    });
}

// Requests waiting for a burst to go quiet, by archive file. Only the main thread touches them:
// the feed they hold is the live one, which it owns.
struct QuietWrite {
    std::shared_ptr<Feed> feed;
    std::string title;
    Timer timer;
};

std::map<std::filesystem::path, std::unique_ptr<QuietWrite>>& quietWrites()
{
    static auto* writes = new std::map<std::filesystem::path, std::unique_ptr<QuietWrite>>;
    return *writes;
}

// Hands the waiting request for `path`, if any, to the coalesced writes.
void startQuietWrite(const std::filesystem::path& path)
{
    auto& writes = quietWrites();
    auto found = writes.find(path);
    if (found == writes.end())
        return;
    // Out of the map first: archiveWithFeed looks there for requests it replaces.
    auto waiting = std::move(found->second);
    writes.erase(found);
    FeedArchiver::archiveWithFeed(waiting->feed, waiting->title);
}

// Steps shared by feed and object writes: make the folder, replace the file atomically. A feed
// archive the reader would refuse is not written: the previous one, which it reads, stays.
void writeArchive(const void* writer, const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes,
                  std::optional<std::uint64_t> maximumExpandedBytes = std::nullopt)
{
    if (maximumExpandedBytes) {
        std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        if (auto readable = PropertyList::checkExpansion(view, *maximumExpandedBytes); !readable) {
            KW_LOG_AT(writer, "Write Object Failed.");
            KW_LOG_AT(writer, "%@ would not be read back: %@", path.string(), readable.error());
            return;
        }
    }
    auto folder = ensureFolder(path.parent_path());
    auto written = folder ? writeFileAtomically(path, bytes) : folder;
    if (!written)
        KW_LOG_AT(writer, "Write Object Failed.");
}

} // namespace

std::filesystem::path FeedArchiver::archiveFolder()
{
    return Paths::documentsFolder() / "feed_archives";
}

std::uint64_t FeedArchiver::maximumExpandedBytes()
{
    constexpr std::uint64_t fieldsPerText = 4;
    return (fieldsPerText + 1) * FeedParser::defaultMaximumBodySize;
}

std::filesystem::path FeedArchiver::pathForTitle(const std::string& title)
{
    std::string name = title;
    std::replace(name.begin(), name.end(), ' ', '_');
    // Most names are their own file name, as they always were, so archives stored before are
    // found. A name that cannot be one, that could be taken for another file (a temporary
    // ".NAME.XXXXXX", a hidden file), or that would put control characters or bytes that are not
    // UTF-8 into a file name (where every tool that lists the folder shows them to a terminal), is
    // stored as a readable prefix and the MD5 of the whole name. The space before the digest keeps
    // these apart from every plain name, which has none.
    auto usableCharacters = [](std::string_view text) {
        while (!text.empty()) {
            char32_t character = 0;
            std::size_t length = decodeUTF8Character(text, character);
            if (length == 0 || isActingCharacter(character) || character == '/')
                return false;
            text.remove_prefix(length);
        }
        return true;
    };
    bool plain = !name.empty() && name.size() <= maximumFileNameBytes && name.front() != '.' && usableCharacters(name);
    if (plain)
        return archiveFolder() / name;
    std::string prefix;
    std::string_view rest = name;
    while (!rest.empty()) {
        char32_t character = 0;
        std::size_t length = decodeUTF8Character(rest, character);
        bool usable = length > 0 && !isActingCharacter(character) && character != '/';
        std::string_view piece = usable ? rest.substr(0, length) : std::string_view("_");
        if (prefix.size() + piece.size() > maximumFileNameBytes / 2)
            break;
        prefix += piece;
        rest.remove_prefix(std::max<std::size_t>(length, 1));
    }
    if (prefix.empty() || prefix.front() == '.')
        prefix.insert(prefix.begin(), '_');
    return archiveFolder() / (prefix + " " + MD5::hash(title));
}

std::shared_ptr<Feed> FeedArchiver::unarchiveWithTitle(const std::string& title)
{
    auto path = pathForTitle(title);
    // A screen that comes back on screen while its last merge or thumbnail is still being written
    // must not get the older file back (and archive that over the newer state next time): it gets
    // a copy of what it asked to be written. A request still waiting to go quiet starts now.
    if (auto loop = RunLoop::main(); loop && loop->isMainThread())
        startQuietWrite(path);
    {
        auto& order = writeOrder();
        std::lock_guard lock(order.mutex);
        auto found = order.paths.find(path);
        if (found != order.paths.end() && found->second.newest) {
            // snapshot() makes a new feed that nobody else holds, so handing it out as changeable
            // is sound.
            return std::const_pointer_cast<Feed>(found->second.newest->snapshot());
        }
    }
    auto bytes = readFileBytes(path);
    if (!bytes) {
        KW_LOG_AT(nullptr, "no feed archive for %@: %@", title, bytes.error());
        return nullptr;
    }
    return Feed::unarchive(bytes.value(), maximumExpandedBytes());
}

void FeedArchiver::archiveWithFeed(const std::shared_ptr<Feed>& feed, const std::string& title)
{
    requireMainThread("Copying a feed for its archive");
    if (!feed)
        return;
    // The copy is taken here, on the thread that owns the feed; the background thread never
    // touches the live records, which may change (a merge, a thumbnail) while it encodes.
    std::shared_ptr<const Feed> snapshot = feed->snapshot();
    const void* writer = feed.get();
    auto path = pathForTitle(title);
    // This request carries everything a waiting one for the same file would have written.
    quietWrites().erase(path);
    requestWrite(path, [snapshot, writer, path] { writeArchive(writer, path, snapshot->archivedData(), maximumExpandedBytes()); }, snapshot);
}

void FeedArchiver::archiveWhenQuiet(const std::shared_ptr<Feed>& feed, const std::string& title)
{
    requireMainThread("Asking for a feed's archive");
    if (!feed)
        return;
    auto path = pathForTitle(title);
    auto& waiting = quietWrites()[path];
    if (!waiting)
        waiting = std::make_unique<QuietWrite>();
    waiting->feed = feed;
    waiting->title = title;
    // The timer belongs to the request: when the request is replaced or written early, the timer
    // goes with it and never fires.
    waiting->timer.start(quietPeriod, [path] { startQuietWrite(path); });
}

void FeedArchiver::archiveWaitingWrites()
{
    requireMainThread("Writing waiting feed archives");
    auto& writes = quietWrites();
    while (!writes.empty())
        startQuietWrite(writes.begin()->first);
}

void FeedArchiver::removeAllArchivedData()
{
    std::error_code error;
    std::filesystem::remove_all(archiveFolder(), error);
    if (error)
        KW_LOG_AT(nullptr, "removing feed archives failed: %@", error.message());
}

std::uint64_t FeedArchiver::writesCompleted()
{
    auto& order = writeOrder();
    std::lock_guard lock(order.mutex);
    return order.written;
}

void FeedArchiver::waitForPendingWrites()
{
    auto& pending = pendingWrites();
    std::unique_lock lock(pending.mutex);
    pending.done.wait(lock, [&] { return pending.count == 0; });
}

std::filesystem::path ObjectArchiver::pathForName(const std::string& name)
{
    return Paths::documentsFolder() / "archived_objects" / MD5::hash(name);
}

void ObjectArchiver::initWithObject(Value object, const std::string& name)
{
    auto path = pathForName(name);
    KW_LOG_AT(nullptr, "%@ archiving object to path: %@", name, path.string());
    auto bytes = PropertyList::write(object, PropertyList::Format::Binary);
    if (!bytes) {
        KW_LOG_AT(nullptr, "Write Object Failed.");
        return;
    }
    requestWrite(path, [path, bytes = std::move(bytes).value()] { writeArchive(nullptr, path, bytes); });
}

Value ObjectUnarchiver::getObjectWithName(const std::string& name)
{
    auto value = PropertyList::readFile(ObjectArchiver::pathForName(name));
    return value ? std::move(value).value() : Value();
}

} // namespace kw
