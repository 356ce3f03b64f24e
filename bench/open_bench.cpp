// Opening timings: the engine's open as the command line does it, beside
// the same open followed by reading every page (tree entry and stored
// rotation), which is what opening used to cost; the program from the open
// dialog's close to the first page on screen, and the longest stretch the UI
// thread stays busy from then until the work left after the first page
// (reading the rest of the page tree, freeing the previous document) is
// done; then a jump to the last page through the page list, and the detect
// button's gutter sample from the press to the lines found, with the longest
// UI-thread stretch meanwhile. Medians of several rounds, per file, each
// figure beside its goal where it has one.
//
// Usage: open_bench file.pdf [file.pdf ...] [--rounds N]
#include <QApplication>
#include <QTreeView>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "app/main_window.h"
#include "model/pool_jobs.h"
#include "exporting/export_runner.h"
#include "pdf/document_slot.h"
#include "workspace/document_opener.h"
#include "workspace/page_list.h"
#include "workspace/page_view.h"

using namespace carvelle;
using Clock = std::chrono::steady_clock;

namespace {

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double thread_cpu_ms() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Times every top-level event the UI thread handles.
class TimingApplication : public QApplication {
  public:
    using QApplication::QApplication;
    bool recording = false;
    double longest_event_ms = 0;

    bool notify(QObject* receiver, QEvent* event) override {
        if (depth_ > 0 || !recording) {
            ++depth_;
            const bool handled = QApplication::notify(receiver, event);
            --depth_;
            return handled;
        }
        ++depth_;
        const auto start = Clock::now();
        const bool handled = QApplication::notify(receiver, event);
        longest_event_ms = std::max(longest_event_ms, ms_since(start));
        --depth_;
        return handled;
    }

  private:
    int depth_ = 0;
};

struct Round {
    double engine_ms = 0;
    double engine_cpu_ms = 0;
    double every_page_ms = 0;   // the engine's open, then every page read
    double program_ms = 0;      // the opening's start until the first page is painted
    double program_cpu_ms = 0;  // UI thread CPU of the same
    double longest_ui_ms = 0;   // the call that starts it, or the longest event after it
    double last_page_ms = 0;    // selecting the last page in the page list, to painted
    double detect_ms = 0;       // the detect button's gutter sample, press to lines found
    double detect_ui_ms = 0;    // the longest UI-thread stretch meanwhile
};

// Goals: no UI-thread stretch over 16 ms while opening; the gutter sample of
// 40 scanned spreads in at most 400 ms.
constexpr double kUiStretchGoalMs = 16;
constexpr double kGutterSampleGoalMs = 400;

// "(goal <= N ms, met)" or "(goal <= N ms, MISSED)".
std::string goal(double value_ms, double goal_ms) {
    char text[64];
    std::snprintf(text, sizeof text, "(goal <= %.0f ms, %s)", goal_ms,
                  value_ms <= goal_ms ? "met" : "MISSED");
    return text;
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
    TimingApplication qt(argc, argv);
    std::vector<std::string> files;
    int rounds = 5;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--rounds" && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else
            files.push_back(arg);
    }
    if (files.empty()) files.push_back("/usr/share/R/doc/manual/refman.pdf");

    MainWindow window;
    MainWindow& app = window;
    window.show();
    QCoreApplication::processEvents();
    DocumentOpener* opener = window.findChild<DocumentOpener*>();
    if (opener == nullptr) {
        std::fprintf(stderr, "open_bench: the window has no document opener\n");
        return 1;
    }

    for (const std::string& file : files) {
        std::vector<Round> runs;
        int pages = 0;
        for (int r = 0; r < rounds; ++r) {
            Round round;
            {
                const auto start = Clock::now();
                const double cpu = thread_cpu_ms();
                exporting::OpenedDocument opened = exporting::open_for_export(file);
                round.engine_ms = ms_since(start);
                round.engine_cpu_ms = thread_cpu_ms() - cpu;
                pages = opened.page_count;
                opened.session.reset();
            }
            {
                const auto start = Clock::now();
                exporting::OpenedDocument opened = exporting::open_for_export(file);
                opened.session->with_open_document([&](pdf::Document& document) {
                    for (int page = 0; page < opened.page_count; ++page)
                        document.stored_rotation(page);
                });
                round.every_page_ms = ms_since(start);
                opened.session.reset();
            }
            {
                qt.longest_event_ms = 0;
                const auto start = Clock::now();
                const double cpu = thread_cpu_ms();
                // As the open dialog, a drop or the recent-files menu open it.
                qt.recording = true;
                opener->open_in_background(QString::fromStdString(file));
                const double call_ms = ms_since(start);
                while (opener->is_opening()) {
                    QCoreApplication::processEvents();
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                }
                // The first page is on screen once the pending paint has run.
                app.page_view()->repaint();
                QCoreApplication::processEvents();
                round.program_ms = ms_since(start);
                round.program_cpu_ms = thread_cpu_ms() - cpu;
                // What follows the first page runs in later events.
                const auto after = Clock::now();
                while (ms_since(after) < 1500) {
                    QCoreApplication::processEvents();
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                qt.recording = false;
                round.longest_ui_ms = std::max(call_ms, qt.longest_event_ms);
            }
            {
                const auto start = Clock::now();
                QTreeView* list = app.page_list()->view();
                const QModelIndex last = list->model()->index(list->model()->rowCount() - 1, 0);
                list->setCurrentIndex(last);
                list->scrollTo(last);
                app.page_view()->repaint();
                QCoreApplication::processEvents();
                round.last_page_ms = ms_since(start);
            }
            {
                qt.longest_event_ms = 0;
                qt.recording = true;
                const auto start = Clock::now();
                app.detect_gutters();
                const double call_ms = ms_since(start);
                while (app.is_detecting_gutters()) {
                    QCoreApplication::processEvents();
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                }
                round.detect_ms = ms_since(start);
                qt.recording = false;
                round.detect_ui_ms = std::max(call_ms, qt.longest_event_ms);
            }
            runs.push_back(round);
        }
        const auto med = [&](double Round::*field) {
            std::vector<double> values;
            for (const Round& r : runs) values.push_back(r.*field);
            return median(values);
        };
        std::printf("%s: %d pages, medians of %d rounds (ms)\n", file.c_str(), pages, rounds);
        std::printf("  engine open                     %8.1f  (CPU %.1f)\n", med(&Round::engine_ms),
                    med(&Round::engine_cpu_ms));
        std::printf("  engine open, every page read    %8.1f  (the former open)\n",
                    med(&Round::every_page_ms));
        std::printf("  program to first page painted   %8.1f  (UI thread CPU %.1f)\n",
                    med(&Round::program_ms), med(&Round::program_cpu_ms));
        std::printf("  longest UI stretch, opening     %8.1f  %s\n", med(&Round::longest_ui_ms),
                    goal(med(&Round::longest_ui_ms), kUiStretchGoalMs).c_str());
        std::printf("  last page through the list      %8.1f\n", med(&Round::last_page_ms));
        std::printf("  gutter sample, press to lines   %8.1f  %s for 40 scanned spreads\n",
                    med(&Round::detect_ms),
                    goal(med(&Round::detect_ms), kGutterSampleGoalMs).c_str());
        std::printf("  longest UI stretch, detecting   %8.1f  %s\n", med(&Round::detect_ui_ms),
                    goal(med(&Round::detect_ui_ms), kUiStretchGoalMs).c_str());
    }
    std::printf(
        "(opening: until 1.5 s after the open call; the former open is the engine's open then "
        "every page read)\n");
    end_background_work();
    return 0;
}
