#include "feed/store/FeedArchiver.h"

#include "platform/crypto/MD5.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"

#include <algorithm>
#include <condition_variable>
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
    // The name is one file inside the folder, never a way out of it.
    std::replace(name.begin(), name.end(), '/', '_');
    if (name.empty() || name == "." || name == "..")
        name = "_" + name;
    return archiveFolder() / name;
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

void FeedArchiver::archiveWithFeed(std::shared_ptr<Feed> feed, const std::string& title)
{
    if (!feed)
        return;
    auto path = pathForTitle(title);
    inBackground([feed = std::move(feed), path] {
        // Under the feed's lock: a merge never runs halfway through a write, nor a write through a merge.
        std::lock_guard lock(feed->recordLock());
        writeArchive(feed.get(), path, feed->archivedData());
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
    inBackground([path, bytes = std::move(bytes).value()] { writeArchive(nullptr, path, bytes); });
}

Value ObjectUnarchiver::getObjectWithName(const std::string& name)
{
    auto value = PropertyList::readFile(ObjectArchiver::pathForName(name));
    return value ? std::move(value).value() : Value();
}

} // namespace kw
