#pragma once

#include <memory>

namespace kw {
class Feed;
}

namespace kw::bench {

// `count` stories made from makeListRows: title, summary, date and a thumbnail image.
std::shared_ptr<Feed> benchFeed(int count);
// Registers "ListScroll/feed_screen_frame".
void registerFeedScreenScroll();

} // namespace kw::bench
