// Gutter detection in the program: the detect button lays the cut lines at
// the document's gutters, and a dragged line snaps to the gutters of the
// current page. Detection runs on short-lived background threads (each with
// its own MuPDF context, holding the document lock only while it renders)
// and hands its result to the UI thread by a posted call.
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <cmath>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "app/carvelle_app.h"
#include "app/ui_post.h"
#include "app/widgets/elided_label.h"
#include "app/widgets/item_canvas.h"
#include "export/page_gutters.h"
#include "layout/cut_lines.h"
#include "pdf/context.h"
#include "pdf/document_slot.h"

namespace carvelle {

namespace {

const QString kDetectText = QStringLiteral("\u2317 自动检测分割线");
const QString kDetectingText = QStringLiteral("\u2317 正在检测…");
const QString kNothingFound = QStringLiteral("未检测到明显的分隔区域");
constexpr int kNoticeMs = 3000;
constexpr double kSnapPixels = 8.0;
const QColor kSnapMarkerColor(0x1e, 0x90, 0xff);

}  // namespace

struct CarvelleApp::GutterState {
    // Counts the documents opened: a result for an earlier one is dropped.
    std::uint64_t generation = 0;
    bool detecting = false;
    std::map<int, gutters::PageGutters> pages;  // detected pages of this document
    std::set<int> pending;                      // pages being detected
    // The gutter that the dragged line is snapped to: axis and extent.
    std::optional<std::pair<std::string, gutters::Gutter>> snapped;
};

namespace {

// The detect button while detection runs: disabled, and its text (and the
// name screen readers give it) says that it works.
void show_working(QPushButton* button, bool working) {
    if (!button) return;
    button->setEnabled(!working);
    button->setText(working ? kDetectingText : kDetectText);
    button->setAccessibleName(button->text());
}

// A detection thread's reference to the slot may be the last one: the
// document must be released under the document lock.
void release(std::shared_ptr<pdf::DocumentSlot>& slot) {
    std::lock_guard lock(pdf::document_mutex());
    slot.reset();
}

CarvelleApp::GutterState& state_of(std::shared_ptr<CarvelleApp::GutterState>& state) {
    if (!state) state = std::make_shared<CarvelleApp::GutterState>();
    return *state;
}

}  // namespace

void CarvelleApp::forget_page_gutters() {
    GutterState& state = state_of(gutter_state_);
    ++state.generation;
    state.pages.clear();
    state.pending.clear();
    state.snapped.reset();
}

bool CarvelleApp::is_detecting_gutters() const {
    return gutter_state_ && gutter_state_->detecting;
}

void CarvelleApp::detect_gutters() {
    GutterState& state = state_of(gutter_state_);
    if (is_previewing() || !has_document() || state.detecting) return;
    state.detecting = true;
    show_working(btn_detect_gutters, true);
    QPointer<CarvelleApp> self(this);
    std::thread([self, slot = workspace_->document(), pages = workspace_->page_count(), generation = state.generation]() mutable {
        exporting::DetectedLayout found;
        try {
            found = exporting::detected_layout(exporting::detect_document(*slot, pages));
        } catch (const std::exception&) {
            // Nothing readable: reported as nothing found.
        }
        release(slot);
        post_to_ui([self, generation, found] {
            if (self) self->apply_detected_layout(generation, found.lines_h, found.lines_v);
        });
    }).detach();
}

void CarvelleApp::apply_detected_layout(std::uint64_t generation,
                                        const std::vector<double>& found_h,
                                        const std::vector<double>& found_v) {
    GutterState& state = state_of(gutter_state_);
    state.detecting = false;
    show_working(btn_detect_gutters, false);
    // Another document was opened meanwhile, or the preview froze the layout.
    if (generation != state.generation || is_previewing()) return;

    if (found_h.empty() && found_v.empty()) {
        if (!info_bar) return;
        info_bar->show_notice(kNothingFound, kNoticeMs);
        return;
    }

    // Grid mode comes on when both directions have lines; one direction
    // found becomes the active one.
    drag_index = -1;
    drag_axis.reset();
    workspace_->replace_lines(found_h, found_v, QStringLiteral("自动检测分割线"));
}

const gutters::PageGutters* CarvelleApp::page_gutters(int page) {
    GutterState& state = state_of(gutter_state_);
    if (const auto found = state.pages.find(page); found != state.pages.end())
        return &found->second;
    if (!has_document() || state.pending.count(page)) return nullptr;
    state.pending.insert(page);
    QPointer<CarvelleApp> self(this);
    std::thread([self, slot = workspace_->document(), page, generation = state.generation]() mutable {
        gutters::PageGutters found;
        try {
            found = exporting::detect_page(*slot, page);
        } catch (const std::exception&) {
            // An unreadable page has no gutters to snap to.
        }
        release(slot);
        post_to_ui([self, page, generation, found] {
            if (!self || !self->gutter_state_) return;
            GutterState& state = *self->gutter_state_;
            if (generation != state.generation) return;
            state.pending.erase(page);
            state.pages[page] = found;
        });
    }).detach();
    return nullptr;
}

double CarvelleApp::snap_to_gutter(double r, const std::string& axis, bool free) {
    GutterState& state = state_of(gutter_state_);
    state.snapped.reset();
    if (free) return r;
    const gutters::PageGutters* found = page_gutters(workspace_->current_page());
    if (!found) return r;
    const layout::DrawParams p = get_draw_params();
    const bool horizontal = axis == layout::kHorizontal;
    const double pixels = horizontal ? p.h : p.w;
    if (pixels <= 0) return r;
    const gutters::Gutter* best = nullptr;
    double best_distance = kSnapPixels;
    for (const gutters::Gutter& g : horizontal ? found->horizontal : found->vertical) {
        const double distance = std::abs(r - g.centre) * pixels;
        if (distance <= best_distance) {
            best_distance = distance;
            best = &g;
        }
    }
    if (!best) return r;
    state.snapped.emplace(axis, *best);
    return best->centre;
}

void CarvelleApp::draw_snap_marker() {
    if (!gutter_state_ || !gutter_state_->snapped || drag_index == -1) return;
    const auto& [axis, g] = *gutter_state_->snapped;
    if (!drag_axis || *drag_axis != axis) return;
    const layout::DrawParams p = get_draw_params();
    const QStringList tag{QStringLiteral("snap_marker")};
    // The band's two edges as thin lines across the page.
    for (double edge : {g.start(), g.end()}) {
        if (axis == layout::kHorizontal) {
            const double y = p.y + edge * p.h;
            canvas->create_line(p.x, y, p.x + p.w, y, kSnapMarkerColor, 1, 0, 0, tag);
        } else {
            const double x = p.x + edge * p.w;
            canvas->create_line(x, p.y, x, p.y + p.h, kSnapMarkerColor, 1, 0, 0, tag);
        }
    }
}

}  // namespace carvelle
