// Preview timing: from pressing the preview button to the last card drawn,
// for a batch of 10 pages x 4 regions of a real PDF, beside the sum of the
// same regions rendered one after another without the preview; and the
// longest stretch the UI thread stays busy while the batch fills.
//
// Usage: preview_bench [file.pdf] [rounds]
// Without a file it takes R-intro.pdf from the R documentation (Debian
// package r-doc-pdf); when the document is missing it stops with an error
// rather than time something else.
#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <numeric>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "model/pool_jobs.h"
#include "layout/region_grid.h"
#include "pdf/document_slot.h"
#include "platform/allocator.h"
#include "preview/preview_dialog.h"
#include "preview/preview_render.h"
#include "preview/region_picture.h"

using namespace carvelle;
using Clock = std::chrono::steady_clock;

namespace {

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// CPU time of this thread or of the whole process, in ms. On a shared
// machine wall times include waiting for a core; CPU times do not.
double cpu_ms(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}
double thread_cpu_ms() {
    return cpu_ms(CLOCK_THREAD_CPUTIME_ID);
}
double process_cpu_ms() {
    return cpu_ms(CLOCK_PROCESS_CPUTIME_ID);
}

// Times every event the UI thread handles at the top level: each one is a
// stretch during which the thread does not return to its event loop.
class TimingApplication : public QApplication {
  public:
    using QApplication::QApplication;
    bool recording = false;
    double longest_event_ms = 0;
    double longest_event_cpu_ms = 0;
    int events = 0;

    bool notify(QObject* receiver, QEvent* event) override {
        if (depth_ > 0 || !recording) {
            ++depth_;
            bool handled = QApplication::notify(receiver, event);
            --depth_;
            return handled;
        }
        ++depth_;
        auto start = Clock::now();
        double cpu_start = thread_cpu_ms();
        bool handled = QApplication::notify(receiver, event);
        longest_event_ms = std::max(longest_event_ms, ms_since(start));
        longest_event_cpu_ms = std::max(longest_event_cpu_ms, thread_cpu_ms() - cpu_start);
        ++events;
        --depth_;
        return handled;
    }

  private:
    int depth_ = 0;
};

std::vector<RegionPicture*> preview_cards(MainWindow& app) {
    std::vector<RegionPicture*> cards;
    if (!app.preview_dialog()) return cards;
    for (RegionPicture* card : app.preview_dialog()->findChildren<RegionPicture*>()) {
        cards.push_back(card);
    }
    return cards;
}

bool is_drawn(const RegionPicture* card) {
    return card->has_picture();
}

struct Round {
    double build_ms = 0;         // preview_cut() itself: window and cards
    double build_cpu_ms = 0;     // of which the UI thread computed
    double build_waits = 0;      // times the UI thread blocked while building
    double build_preempted = 0;  // times it was descheduled while building
    double last_card_ms = 0;     // from pressing the button to the last card drawn
    double process_cpu_ms = 0;   // CPU of all threads until the last card
    double ui_cpu_ms = 0;        // CPU of the UI thread until the last card
    double longest_event_ms = 0;
    double longest_event_cpu_ms = 0;
    double longest_batch_ms = 0;  // one pass of the event loop over what was pending
};

Round preview_round(TimingApplication& qt, MainWindow& app) {
    Round round;
    qt.longest_event_ms = 0;
    qt.recording = true;
    qt.longest_event_cpu_ms = 0;
    auto start = Clock::now();
    double process_start = process_cpu_ms();
    double ui_start = thread_cpu_ms();
    rusage usage_start{}, usage_end{};
    getrusage(RUSAGE_THREAD, &usage_start);
    app.preview_cut();
    getrusage(RUSAGE_THREAD, &usage_end);
    round.build_ms = ms_since(start);
    round.build_waits = usage_end.ru_nvcsw - usage_start.ru_nvcsw;
    round.build_preempted = usage_end.ru_nivcsw - usage_start.ru_nivcsw;
    round.build_cpu_ms = thread_cpu_ms() - ui_start;
    for (;;) {
        auto pass = Clock::now();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        round.longest_batch_ms = std::max(round.longest_batch_ms, ms_since(pass));
        // The cards are made over a few turns of the event loop.
        const bool building = app.preview_dialog() && app.preview_dialog()->is_building();
        const std::vector<RegionPicture*> cards = preview_cards(app);
        if (!building && std::all_of(cards.begin(), cards.end(), is_drawn)) break;
        QThread::usleep(200);
    }
    round.last_card_ms = ms_since(start);
    round.process_cpu_ms = process_cpu_ms() - process_start;
    round.ui_cpu_ms = thread_cpu_ms() - ui_start;
    qt.recording = false;
    round.longest_event_ms = qt.longest_event_ms;
    round.longest_event_cpu_ms = qt.longest_event_cpu_ms;
    app.close_preview();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return round;
}

// The same regions rendered one after another on this thread, at the zoom
// of their cards, with the document lock taken per region as the worker does.
struct RawRenders {
    double wall_ms = 0;
    double cpu_ms = 0;
};

RawRenders raw_render_sum(MainWindow& app, int pages) {
    layout::GridPoints grid = app.workspace().grid_points();
    auto start = Clock::now();
    double cpu_start = thread_cpu_ms();
    for (int page = 0; page < pages; ++page) {
        for (int r = 0; r < grid.rows(); ++r) {
            for (int c = 0; c < grid.columns(); ++c) {
                app.workspace().document()->with_open_document([&](pdf::Document& doc) {
                    pdf::Document* document = &doc;
                    layout::Rect rect =
                        layout::region_rect(document->crop_box(page), grid.xs[c], grid.xs[c + 1],
                                            grid.ys[r], grid.ys[r + 1]);
                    int rotation = document->stored_rotation(page);
                    bool wide =
                        layout::visual_size(rect.width(), rect.height(), rotation).landscape();
                    int vw = wide ? 360 : 280, vh = wide ? 280 : 360;
                    double zoom = preview_zoom(vw, vh, rect.width(), rect.height());
                    pdf::RgbImage image = document->render(page, rect, zoom, rotation);
                    if (image.empty()) std::fprintf(stderr, "empty render\n");
                });
            }
        }
    }
    return {ms_since(start), thread_cpu_ms() - cpu_start};
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// As the program ends: the pools' jobs (the page list's pictures, still
// drawing behind the last figure) stop before Qt and the statics go, which
// they would otherwise use as the process exits.
void end_background_work() {
    carvelle::stop_pool_jobs();
    carvelle::wait_for_pool_jobs(std::chrono::seconds(10));
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // As the program itself does at start.
    platform::keep_freed_memory_for_reuse();
    TimingApplication qt(argc, argv);

    std::string path = argc > 1 ? argv[1] : "/usr/share/doc/r-doc-pdf/manual/R-intro.pdf";
    int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    if (!QFileInfo(QString::fromStdString(path)).isReadable()) {
        std::fprintf(stderr,
                     "preview_bench: cannot read %s (install r-doc-pdf or pass a PDF of at least "
                     "10 pages)\n",
                     path.c_str());
        return 1;
    }

    MainWindow window;
    MainWindow& app = window;
    app.open_document(QString::fromStdString(path));
    if (app.workspace().page_count() < 10) {
        std::fprintf(stderr, "%s: needs at least 10 pages, has %d\n", path.c_str(),
                     app.workspace().page_count());
        return 1;
    }
    app.workspace().replace_lines({0.5}, {0.5}, QStringLiteral("布局"));
    exporting::ExportOptions options = app.workspace().export_options();
    options.export_all_pages = true;
    app.workspace().set_export_options(options);
    const int pages = 10;

    std::printf("document: %s (%d pages), batch of %d pages x 4 regions = 40 cards\n", path.c_str(),
                app.workspace().page_count(), pages);

    // The first round also starts the worker and warms MuPDF's caches.
    Round cold = preview_round(qt, app);
    std::vector<Round> runs;
    std::vector<RawRenders> raws;
    for (int i = 0; i < rounds; ++i) {
        raws.push_back(raw_render_sum(app, pages));
        runs.push_back(preview_round(qt, app));
    }
    auto med = [&](auto field) {
        std::vector<double> values;
        for (const Round& r : runs) values.push_back(r.*field);
        return median(values);
    };
    auto most = [&](auto field) {
        double best = 0;
        for (const Round& r : runs) best = std::max(best, r.*field);
        return best;
    };
    std::vector<double> raw_wall, raw_cpu;
    for (const RawRenders& r : raws) {
        raw_wall.push_back(r.wall_ms);
        raw_cpu.push_back(r.cpu_ms);
    }
    std::printf("first preview (cold): last card after %.1f ms, build %.1f ms\n", cold.last_card_ms,
                cold.build_ms);
    std::printf("medians of %d warm rounds                     wall ms    CPU ms\n", rounds);
    std::printf("  button press to last card drawn          %8.1f  %8.1f (all threads)\n",
                med(&Round::last_card_ms), med(&Round::process_cpu_ms));
    std::printf("    of which the UI thread                           %8.1f\n",
                med(&Round::ui_cpu_ms));
    std::printf("  building window and cards (preview_cut)  %8.1f  %8.1f\n", med(&Round::build_ms),
                med(&Round::build_cpu_ms));
    std::printf("    UI thread blocked / preempted while building: %.0f / %.0f times\n",
                med(&Round::build_waits), med(&Round::build_preempted));
    std::printf("  raw renders of the 40 regions, summed    %8.1f  %8.1f\n", median(raw_wall),
                median(raw_cpu));
    const double fill_ratio = med(&Round::last_card_ms) / median(raw_wall);
    // The goal is set for 2 cores; with more, the fill should be faster still.
    std::printf(
        "  fill / raw renders summed (wall)         %7.2fx  (goal <= 0.80x on 2 cores and lower "
        "on more, %s; %d cores here)\n",
        fill_ratio, fill_ratio <= 0.8 ? "met" : "MISSED", QThread::idealThreadCount());
    std::printf("  longest UI event while filling           %8.2f  %8.2f (max %.2f / %.2f)\n",
                med(&Round::longest_event_ms), med(&Round::longest_event_cpu_ms),
                most(&Round::longest_event_ms), most(&Round::longest_event_cpu_ms));
    std::printf("  longest event-loop pass while filling    %8.2f\n",
                med(&Round::longest_batch_ms));
    end_background_work();
    return 0;
}
