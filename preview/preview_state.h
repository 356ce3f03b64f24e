#pragma once

#include <QPointer>
#include <cstdint>
#include <exception>
#include <memory>
#include <vector>

#include "app/carvelle_app.h"

class QScrollArea;

namespace carvelle {

class EventHook;
class LargePreviewView;

// Private preview state of CarvelleApp: the widgets and hooks of the open
// preview window that the public fields do not name.
struct CarvelleApp::PreviewState {
    // Mirrors preview_window, so that the window (whose handlers call back
    // into the application) can be destroyed together with the application.
    QPointer<QWidget> window;
    // The scroll area holding preview_inner_frame, and the frame around it
    // whose pointer enter/leave binds and unbinds the wheel handler.
    QPointer<QScrollArea> scroll_area;
    QPointer<QWidget> scroll_frame;
    // The application-wide wheel handler while it is bound, else null.
    QPointer<EventHook> wheel_hook;
    // The cards of the batch shown, whose liveness flags are cleared when
    // the batch goes away.
    std::vector<std::shared_ptr<PreviewCard>> cards;
    // The enlarged region view while it is open.
    QPointer<LargePreviewView> large_view;
    // Closed windows waiting for the event loop to free them.
    std::vector<QPointer<QWidget>> retired;

    // Counts the batches shown: a batch whose cards are still being made
    // stops making them once this moves on (another batch, a closed window).
    std::uint64_t batch_generation = 0;
    // Clears the liveness flags of the batch's cards and forgets them.
    void retire_cards();
    // Removes the wheel binding, clears the cards' liveness flags, takes the
    // window off the screen and frees it, and sets `preview_window` to none.
    void destroy_window(QPointer<QWidget>& preview_window);
    // After a failed build of the window or of a batch: writes the report of
    // `error` to standard error and destroys the window.
    void fail(std::exception_ptr error, QPointer<QWidget>& preview_window);

    PreviewState() = default;
    PreviewState(const PreviewState&) = delete;
    PreviewState& operator=(const PreviewState&) = delete;
    ~PreviewState();
};

}  // namespace carvelle
