#pragma once

#include "platform/ui/media/MoviePlayer.h"

#include <memory>

namespace kw {

// Players that play through GStreamer (GTK's media files), showing video in a native picture.
std::shared_ptr<MoviePlayerProvider> createGtkMoviePlayerProvider();

} // namespace kw
