// Opening timings: the engine's open as the command line does it, beside
// the same open followed by reading every page (tree entry and stored
// rotation), which is what opening used to cost; the program from the open
// dialog's close to the first page on screen, and the longest stretch the UI
// thread stays busy from then until the work left after the first page
// (reading the rest of the page tree, freeing the previous document) is
// done; then a jump to the last page through the page list. Medians of
// several rounds, per file.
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
#include "exporting/export_runner.h"
#include "pdf/document_slot.h"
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
    double program_ms = 0;      // open_document until the first page is painted
    double program_cpu_ms = 0;  // UI thread CPU of the same
    double longest_ui_ms = 0;   // the open call itself, or the longest event after it
    double last_page_ms = 0;    // selecting the last page in the page list, to painted
};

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

    std::printf("%-28s %7s %9s %9s %9s %9s %9s %9s %9s\n", "file", "pages", "engine", "eng-cpu",
                "all-pages", "program", "prog-cpu", "longest", "lastpage");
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
                app.open_document(QString::fromStdString(file));
                const double call_ms = ms_since(start);
                qt.recording = true;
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
            runs.push_back(round);
        }
        const auto med = [&](double Round::*field) {
            std::vector<double> values;
            for (const Round& r : runs) values.push_back(r.*field);
            return median(values);
        };
        std::string name = file.substr(file.find_last_of('/') + 1);
        std::printf("%-28s %7d %9.1f %9.1f %9.1f %9.1f %9.1f %9.1f %9.1f\n", name.c_str(), pages,
                    med(&Round::engine_ms), med(&Round::engine_cpu_ms), med(&Round::every_page_ms),
                    med(&Round::program_ms), med(&Round::program_cpu_ms),
                    med(&Round::longest_ui_ms), med(&Round::last_page_ms));
    }
    std::printf(
        "(ms, medians of %d rounds; all-pages: the engine's open then every page read, the "
        "former open; program: to the first page painted; longest: longest UI-thread stretch "
        "until 1.5 s after)\n",
        rounds);
    return 0;
}
