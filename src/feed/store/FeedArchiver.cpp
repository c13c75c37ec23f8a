#include "feed/store/FeedArchiver.h"

#include "platform/crypto/MD5.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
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

// Several writes of one file may be under way at once (a merge and every arriving thumbnail
// each ask for one), each on its own thread. The last one asked for must be the one that stays,
// however the threads are scheduled: each request gets the next number for its path, writes of
// one path take turns, and a write that finds a later request already made leaves the file to it.
struct PathWrites {
    std::uint64_t requested = 0;
    int unfinished = 0;
    std::mutex turn;
};

struct WriteOrder {
    std::mutex mutex;
    std::map<std::filesystem::path, std::shared_ptr<PathWrites>> paths;
};

WriteOrder& writeOrder()
{
    static auto* order = new WriteOrder;
    return *order;
}

struct WriteTicket {
    std::filesystem::path path;
    std::shared_ptr<PathWrites> writes;
    std::uint64_t number = 0;
};

WriteTicket requestWrite(const std::filesystem::path& path)
{
    auto& order = writeOrder();
    std::lock_guard lock(order.mutex);
    auto& writes = order.paths[path];
    if (!writes)
        writes = std::make_shared<PathWrites>();
    ++writes->unfinished;
    return { path, writes, ++writes->requested };
}

// Runs `write` (which makes the bytes and stores them) unless a later write of the same path has
// been requested by the time this one's turn comes.
void writeInTurn(const WriteTicket& ticket, const std::function<void()>& write)
{
    auto& order = writeOrder();
    {
        std::lock_guard turn(ticket.writes->turn);
        bool latest;
        {
            std::lock_guard lock(order.mutex);
            latest = ticket.number == ticket.writes->requested;
        }
        if (latest)
            write();
    }
    std::lock_guard lock(order.mutex);
    if (--ticket.writes->unfinished == 0)
        order.paths.erase(ticket.path);
}

// Steps shared by feed and object writes: make the folder, replace the file atomically.
void writeArchive(const void* writer, const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes)
{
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

std::filesystem::path FeedArchiver::pathForTitle(const std::string& title)
{
    std::string name = title;
    std::replace(name.begin(), name.end(), ' ', '_');
    // Most names are their own file name, as they always were, so archives stored before are
    // found. A name that cannot be one, or that could be taken for another file (a temporary
    // ".NAME.XXXXXX", a hidden file), is stored as a readable prefix and the MD5 of the whole
    // name. The space before the digest keeps these apart from every plain name, which has none.
    bool plain = !name.empty() && name.size() <= maximumFileNameBytes && name.front() != '.'
        && name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
    if (plain)
        return archiveFolder() / name;
    size_t keep = std::min(name.size(), maximumFileNameBytes / 2);
    // Never cut a UTF-8 sequence in two.
    while (keep > 0 && keep < name.size() && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80)
        --keep;
    std::string prefix = name.substr(0, keep);
    std::replace(prefix.begin(), prefix.end(), '/', '_');
    std::replace(prefix.begin(), prefix.end(), '\0', '_');
    if (prefix.empty() || prefix.front() == '.')
        prefix.insert(prefix.begin(), '_');
    return archiveFolder() / (prefix + " " + MD5::hash(title));
}

std::shared_ptr<Feed> FeedArchiver::unarchiveWithTitle(const std::string& title)
{
    auto path = pathForTitle(title);
    auto bytes = readFileBytes(path);
    if (!bytes) {
        KW_LOG_AT(nullptr, "no feed archive for %@: %@", title, bytes.error());
        return nullptr;
    }
    return Feed::unarchive(bytes.value());
}

void FeedArchiver::archiveWithFeed(const std::shared_ptr<Feed>& feed, const std::string& title)
{
    if (!feed)
        return;
    // The copy is taken here, on the thread that owns the feed; the background thread never
    // touches the live records, which may change (a merge, a thumbnail) while it encodes.
    std::shared_ptr<const Feed> snapshot = feed->snapshot();
    const void* writer = feed.get();
    auto ticket = requestWrite(pathForTitle(title));
    inBackground([snapshot = std::move(snapshot), writer, ticket = std::move(ticket)] {
        writeInTurn(ticket, [&] { writeArchive(writer, ticket.path, snapshot->archivedData()); });
    });
}

void FeedArchiver::removeAllArchivedData()
{
    std::error_code error;
    std::filesystem::remove_all(archiveFolder(), error);
    if (error)
        KW_LOG_AT(nullptr, "removing feed archives failed: %@", error.message());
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
    inBackground([ticket = requestWrite(path), bytes = std::move(bytes).value()] {
        writeInTurn(ticket, [&] { writeArchive(nullptr, ticket.path, bytes); });
    });
}

Value ObjectUnarchiver::getObjectWithName(const std::string& name)
{
    auto value = PropertyList::readFile(ObjectArchiver::pathForName(name));
    return value ? std::move(value).value() : Value();
}

} // namespace kw
