/*
 * Keeps the saved mark on entries inside their own feed archives, and the list of archive titles
 * that ever held one in the user defaults. setSaved marks the entry, records the title, posts
 * changedNotification with a shared Change, and writes the archive itself only when no listener
 * marked the change stored. all and removeAllButSaved walk archiveTitles and read each feed
 * through FeedArchiver, so a write still under way or waiting is seen in the state asked for last.
 */
#include "feed/store/SavedStories.h"

#include "feed/model/Entry.h"
#include "feed/model/Feed.h"
#include "feed/store/FeedArchiver.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"

#include <algorithm>
#include <any>
#include <tuple>

namespace kw {

namespace {

// Appends only a title not yet listed, so the list keeps the order first saved to; the whole array
// is rewritten and synchronized, and a failed synchronize is ignored.
void rememberArchive(const std::string& title)
{
    auto titles = SavedStories::archiveTitles();
    if (std::find(titles.begin(), titles.end(), title) != titles.end())
        return;
    Value::Array list;
    for (auto& known : titles)
        list.emplace_back(known);
    list.emplace_back(title);
    auto& defaults = UserDefaults::standardUserDefaults();
    defaults.setObject(SavedStories::archiveTitlesKey, Value(std::move(list)));
    std::ignore = defaults.synchronize();
}

} // namespace

void SavedStories::setSaved(const std::shared_ptr<Feed>& feed, const std::string& archiveTitle, const std::shared_ptr<Entry>& entry,
                            bool saved)
{
    requireMainThread("Saving a story");
    if (!feed || !entry)
        return;
    entry->setIsSaved(saved);
    KW_LOG_AT(feed.get(), "%@ %@ favorites in %@", entry->guid().value_or(""), std::string(saved ? "added to" : "removed from"),
              archiveTitle);
    if (saved)
        rememberArchive(archiveTitle);
    // Shared with the notification so a listener that stores the archive can set stored, which is
    // checked after posting.
    auto change = std::make_shared<Change>(Change {archiveTitle, entry, saved, false});
    NotificationCenter::defaultCenter().post(changedNotification, feed.get(), change);
    if (!change->stored)
        FeedArchiver::archiveWithFeed(feed, archiveTitle);
}

SavedStories::Change* SavedStories::change(const Notification& notification)
{
    if (notification.name != changedNotification)
        return nullptr;
    // The pointer form of any_cast gives null instead of throwing when userInfo holds another
    // type.
    auto* change = std::any_cast<std::shared_ptr<Change>>(&notification.userInfo);
    return change ? change->get() : nullptr;
}

bool SavedStories::apply(Feed& feed, const Change& change)
{
    if (!change.entry)
        return false;
    auto& guid = change.entry->guid();
    bool found = false;
    bool changed = false;
    for (auto& entry : feed.entries()) {
        // Matches by identity or equal guid; an entry without a guid matches only itself, and
        // every match takes the mark.
        if (entry == change.entry || (guid && entry->guid() == guid)) {
            found = true;
            changed = changed || entry->isSaved() != change.saved;
            entry->setIsSaved(change.saved);
        }
    }
    // Unsaving an entry this copy lacks changes nothing; only a saved entry that is missing gets
    // added.
    if (found || !change.saved)
        return changed;
    // A copy of its own: entries belong to one feed (see Feed.h).
    auto copy = std::make_shared<Entry>(*change.entry);
    feed.addEntry(std::move(copy));
    return true;
}

std::vector<std::string> SavedStories::archiveTitles()
{
    std::vector<std::string> titles;
    Value list = UserDefaults::standardUserDefaults().objectForKey(archiveTitlesKey);
    if (auto* items = list.asArray()) {
        for (auto& item : *items) {
            if (auto* text = item.stringPointer())
                titles.push_back(*text);
        }
    }
    return titles;
}

std::vector<SavedStories::Story> SavedStories::all()
{
    std::vector<Story> stories;
    for (auto& title : archiveTitles()) {
        auto feed = FeedArchiver::unarchiveWithTitle(title);
        if (!feed)
            continue;
        auto& entries = feed->entries();
        for (size_t i = 0; i < entries.size(); ++i) {
            if (entries[i]->isSaved())
                stories.push_back({feed, title, int(i)});
        }
    }
    return stories;
}

void SavedStories::removeAllButSaved()
{
    std::vector<std::pair<std::string, std::shared_ptr<Feed>>> kept;
    for (auto& title : archiveTitles()) {
        auto feed = FeedArchiver::unarchiveWithTitle(title);
        if (!feed)
            continue;
        EntryList saved;
        for (auto& entry : feed->entries()) {
            if (entry->isSaved())
                saved.push_back(entry);
        }
        // An archive with no saved entry is not kept, so it goes with the folder.
        if (saved.empty())
            continue;
        feed->setEntries(std::move(saved));
        kept.emplace_back(title, std::move(feed));
    }
    // A write still under way would put a whole feed back after the folder went.
    FeedArchiver::archiveWaitingWrites();
    FeedArchiver::waitForPendingWrites();
    FeedArchiver::removeAllArchivedData();
    for (auto& [title, feed] : kept)
        FeedArchiver::archiveWithFeed(feed, title);
}

} // namespace kw
