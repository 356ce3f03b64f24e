#pragma once

#include <chrono>
#include <cstdint>

extern "C" {
#include <mupdf/fitz.h>
}

namespace carvelle::pdf {

// Longest a single render may draw before it is stopped. A few kilobytes of
// nested compressed content can hold millions of drawing operators, which
// would otherwise keep the page view (and the document lock) busy for minutes.
inline constexpr std::chrono::milliseconds kDefaultRenderTimeLimit{20'000};

// The limit for renders started from now on (tests shorten it).
void set_render_time_limit(std::chrono::milliseconds limit);
std::chrono::milliseconds render_time_limit();

// Raises `cookie->abort` once `limit` has passed, unless destroyed first;
// once destroyed it never touches the cookie again. MuPDF's interpreter polls
// the flag between operators, so the drawing stops soon after; the cookie is
// made for being set from another thread. One watcher thread serves every
// deadline of the process, so that a render costs no thread of its own.
class RenderDeadline {
  public:
    RenderDeadline(fz_cookie* cookie, std::chrono::milliseconds limit);
    ~RenderDeadline();
    RenderDeadline(const RenderDeadline&) = delete;
    RenderDeadline& operator=(const RenderDeadline&) = delete;

  private:
    std::uint64_t id_;
};

}  // namespace carvelle::pdf
