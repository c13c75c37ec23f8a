#pragma once

#include <memory>
#include <string>
#include <vector>

namespace kw {

class Entry;
class Feed;
struct Notification;

// The stories the user saved with "Add to Favorites". A saved story stays where it is, in its
// feed's archive, marked isSaved: the merge keeps it and its mark, and saving or removing costs
// one more request to the archive's coalesced writes, nothing of its own. The archives that hold
// saved stories are remembered in the user defaults, so the favourites list finds them whichever
// feed they came from (a module's tab, or a feed opened from a row).
//
// Several screens may hold a copy of one archive's feed at once: the feed tab, and a story
// opened from the favourites list. Each change is told to all of them (changedNotification).
// The feed tab holding the live feed of that archive applies it and stores its feed, which has
// every other change too (a merge, thumbnails); when no screen did, the copy the change was made
// on is stored. So whichever screen the user saves from, no copy writes over another's changes.
// Main thread only, like the feeds.
class SavedStories {
public:
    static constexpr const char* changedNotification = "SavedStoryChanged";
    // User-default key: the archive titles that held a saved story, in the order first saved to.
    static constexpr const char* archiveTitlesKey = "savedStoryArchives";

    struct Change {
        std::string archiveTitle;
        // The entry as it now is (a copy of the feed that lacks it may have to add it).
        std::shared_ptr<const Entry> entry;
        bool saved = false;
        // Set by whoever stored the archive for this change.
        bool stored = false;
    };

    // Marks `entry`, one of `feed`'s entries, saved or not; tells every screen holding a copy of
    // the archive; has the archive written unless one of them did.
    static void setSaved(const std::shared_ptr<Feed>& feed, const std::string& archiveTitle, const std::shared_ptr<Entry>& entry,
                         bool saved);
    // The change a notification of changedNotification carries; none for any other.
    static Change* change(const Notification& notification);
    // Brings another copy of the archive's feed in line with a change: its entries with the same
    // guid take the mark, and a saved story the copy does not have any more is added at its end
    // (the user saved it, so it must not be lost when this copy is stored). Whether it changed.
    static bool apply(Feed& feed, const Change& change);

    struct Story {
        std::shared_ptr<Feed> feed;
        std::string archiveTitle;
        // The story's place in `feed`'s entries.
        int index = 0;
    };
    // Every saved story: archive by archive in the order first saved to, each archive's in its
    // feed's order. Stories of one archive share one feed, read once (while a write of it waits,
    // the state asked for last, see FeedArchiver).
    static std::vector<Story> all();
    static std::vector<std::string> archiveTitles();

    // Removes every feed archive but the saved stories: an archive that held one is written anew
    // with its saved entries alone (and its feed's links and host), so a new version of the app,
    // which drops the stored feeds, never drops what the user kept.
    static void removeAllButSaved();
};

} // namespace kw
