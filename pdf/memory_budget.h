#pragma once

#include <cstddef>

extern "C" {
#include <mupdf/fitz.h>
}

namespace carvelle::pdf {

// The most that one bounded piece of work (a page drawn or recorded, a slice
// placed) may add to what MuPDF holds. A few kilobytes can declare a
// 100000 x 100000 bitmap or a decoder that grows without end; past this
// MuPDF's allocations fail, which it reports as an out-of-memory error
// (after emptying its cache), and the work fails like any other.
inline constexpr std::size_t kDefaultMemoryBudget = std::size_t{768} << 20;

// The budget for scopes opened from now on (tests lower it).
void set_memory_budget(std::size_t bytes);
std::size_t memory_budget();

// The allocator every MuPDF context of the engine uses: the system's, with
// what each thread allocates and frees counted, so that a MemoryBudget can
// tell how much its thread has taken.
const fz_alloc_context* budgeted_allocator();

// While it lives, what MuPDF allocates on this thread less what it frees on
// this thread may grow by at most `bytes` (blocks freed meanwhile give their
// room back, also older ones such as MuPDF's cache emptied to make room; the
// few freed on another thread count there). A scope opened inside another is
// the outer one's: the outer limit applies.
class MemoryBudget {
  public:
    explicit MemoryBudget(std::size_t bytes = memory_budget());
    ~MemoryBudget();
    MemoryBudget(const MemoryBudget&) = delete;
    MemoryBudget& operator=(const MemoryBudget&) = delete;

    // Whether an allocation was refused so far in this thread's open scope
    // (MuPDF may have gone on without what it asked for: a decoder that
    // could not allocate ends its stream early).
    bool refused() const;

  private:
    bool active_ = false;
};

// Forgets the refusals so far of this thread's open scope: for work that
// failed for want of memory but whose loss is made good (an image kept whole
// instead of cropped) or told otherwise (a fallback with its reason).
void forget_memory_refusals();

// What this thread has allocated through MuPDF less what it has freed, in
// bytes (blocks freed on other threads are not subtracted here).
long long memory_held_by_this_thread();

}  // namespace carvelle::pdf
