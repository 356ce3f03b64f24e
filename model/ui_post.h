#pragma once

#include <functional>

namespace carvelle {

// Runs `call` on the UI thread through the event loop (a zero-delay queued
// invocation). Calls posted from one thread run in the order of posting.
// The only way background threads affect the interface.
void post_to_ui(std::function<void()> call);

}  // namespace carvelle
