// Page view responsiveness: the longest stretch the UI thread is busy during
// page changes, zoom steps and window resizes, with the page rendered in the
// background (as the program does) beside the synchronous path it replaced
// (render under the document lock on the UI thread, then a Lanczos rescale
// at every new display size), in the same run on the same pages.
//
//   page_render_bench [file.pdf | --heavy-only] [--rounds N]
//
// Without a file it uses R's reference manual (r-doc-pdf), and stops with an
// error when that is missing. A heavy page
// (200,000 stroked segments) made for the run is measured as well, or alone
// with --heavy-only. With PAGE_RENDER_BENCH_VERBOSE set, every step names
// its longest event and tells how much of it the UI thread ran, and how
// often it blocked or lost its core meanwhile.
#include <sys/resource.h>
#include <time.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "ui/dialogs.h"
#include "app/main_window.h"
#include "model/pool_jobs.h"
#include "ui/widgets/image_convert.h"
#include "layout/view_geometry.h"
#include "model/rendered_image.h"
#include "pdf/document.h"
#include "pdf/document_slot.h"
#include "tests/support/heavy_page_fixture.h"
#include "workspace/page_picture.h"
#include "workspace/page_view.h"

namespace carvelle {
namespace {

// The calling thread's own counters: run time and context switches.
struct ThreadClock {
    qint64 cpu_ns = 0;
    long waits = 0;        // voluntary switches: the thread blocked
    long preemptions = 0;  // involuntary ones: the core was taken away
    static ThreadClock now() {
        ThreadClock clock;
        timespec cpu{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
        clock.cpu_ns = qint64(cpu.tv_sec) * 1'000'000'000 + cpu.tv_nsec;
        rusage usage{};
        getrusage(RUSAGE_THREAD, &usage);
        clock.waits = usage.ru_nvcsw;
        clock.preemptions = usage.ru_nivcsw;
        return clock;
    }
};

// Times every event the UI thread handles; the longest top-level one is the
// longest time the window could not answer.
class TimingApplication : public QApplication {
  public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        if (depth_++ > 0) {
            const bool handled = QApplication::notify(receiver, event);
            --depth_;
            return handled;
        }
        const ThreadClock before = ThreadClock::now();
        QElapsedTimer timer;
        timer.start();
        const bool handled = QApplication::notify(receiver, event);
        const qint64 took = timer.nsecsElapsed();
        if (took > longest_ns) {
            const ThreadClock after = ThreadClock::now();
            longest_ns = took;
            longest_cpu_ns = after.cpu_ns - before.cpu_ns;
            longest_waits = after.waits - before.waits;
            longest_preemptions = after.preemptions - before.preemptions;
            longest_what = QString::fromLatin1(receiver->metaObject()->className()) + "/" +
                           QString::number(event->type());
        }
        --depth_;
        return handled;
    }
    qint64 longest_ns = 0;
    QString longest_what;  // receiver class / event type of the longest
    // Of the longest: the time the thread ran, the times it blocked (on a
    // lock, for instance) and the times the system took the core away.
    qint64 longest_cpu_ns = 0;
    long longest_waits = 0;
    long longest_preemptions = 0;

  private:
    int depth_ = 0;
};

class FailingDialogs : public StandardDialogs {
  public:
    void show_error(QWidget*, const QString& title, const QString& text) override {
        std::fprintf(stderr, "%s: %s\n", qUtf8Printable(title), qUtf8Printable(text));
        std::exit(1);
    }
};

TimingApplication* timing() {
    return static_cast<TimingApplication*>(QCoreApplication::instance());
}

double ms(qint64 ns) {
    return ns / 1e6;
}

// The longest UI-thread stretch of `step` (a direct call) and of every event
// handled until the page view has its picture (the answer, the repaint).
double longest_ui_ms(MainWindow& app, const std::function<void()>& step) {
    QApplication::processEvents();
    timing()->longest_ns = 0;
    const ThreadClock before = ThreadClock::now();
    QElapsedTimer timer;
    timer.start();
    step();
    const qint64 call = timer.nsecsElapsed();
    const ThreadClock after = ThreadClock::now();
    if (!QTest::qWaitFor([&] { return !app.page_view()->render_pending(); }, 60000))
        std::fprintf(stderr, "the page did not arrive within a minute\n");
    QApplication::processEvents();
    if (std::getenv("PAGE_RENDER_BENCH_VERBOSE"))
        std::fprintf(stderr,
                     "call %.1f ms (ran %.1f ms, blocked %ld times, preempted %ld times), longest "
                     "event %.1f ms (%s; ran %.1f ms, blocked %ld times, preempted %ld times)\n",
                     ms(call), ms(after.cpu_ns - before.cpu_ns), after.waits - before.waits,
                     after.preemptions - before.preemptions, ms(timing()->longest_ns),
                     qUtf8Printable(timing()->longest_what), ms(timing()->longest_cpu_ns),
                     timing()->longest_waits, timing()->longest_preemptions);
    return ms(std::max(call, timing()->longest_ns));
}

// The synchronous path: the page rendered at the render scale under the
// document lock, then scaled to the display size with the Lanczos filter and
// turned into a pixmap, then the page view painted, all on the UI thread.
struct SyncView {
    QImage page;
    QSize last;
    double show(MainWindow& app, int page_index) {
        QElapsedTimer timer;
        timer.start();
        page = app.workspace()
                   .document()
                   ->with_open_document([&](pdf::Document& document) {
                       return render_page_picture(document, page_index);
                   })
                   .image;
        last = QSize();
        redraw(app);
        return ms(timer.nsecsElapsed());
    }
    double rescale(MainWindow& app) {
        QElapsedTimer timer;
        timer.start();
        redraw(app);
        return ms(timer.nsecsElapsed());
    }
    void redraw(MainWindow& app) {
        PageView* view = app.page_view();
        const layout::DrawParams p =
            layout::get_draw_params(view->drawing_size().width(), view->drawing_size().height(),
                                    page.width(), page.height(), view->zoom(), 0, 0);
        if (QSize(p.w, p.h) == last) return;
        last = QSize(p.w, p.h);
        const QPixmap pixmap = QPixmap::fromImage(lanczos_scaled(page, p.w, p.h));
        if (pixmap.isNull()) std::exit(2);
        // The page view painted, alike on both paths.
        view->repaint();
    }
};

struct Figures {
    std::vector<double> async_ms, sync_ms;
    void add(double a, double s) {
        async_ms.push_back(a);
        sync_ms.push_back(s);
    }
};

double max_of(const std::vector<double>& v) {
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}
double median_of(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void report(const char* what, const Figures& f) {
    std::printf(
        "  %-13s background: longest %8.1f ms, median %7.1f ms | synchronous: longest "
        "%8.1f ms, median %7.1f ms  (%zu steps)\n",
        what, max_of(f.async_ms), median_of(f.async_ms), max_of(f.sync_ms), median_of(f.sync_ms),
        f.async_ms.size());
}

void measure(MainWindow& window, MainWindow& app, const QString& path, int first_page, int pages,
             int rounds) {
    app.open_document(path);
    if (!QTest::qWaitFor([&] { return !app.page_view()->render_pending(); }, 60000))
        std::fprintf(stderr, "the first page did not arrive within a minute\n");
    // Opening reads the rest of the page tree in steps on the UI thread; the
    // measurement starts after that.
    QTest::qWait(3000);
    if (app.workspace().page_count() < first_page + pages) {
        first_page = 0;
        pages = std::min(pages, app.workspace().page_count());
    }
    std::printf("%s (%d pages; pages %d..%d)\n", qUtf8Printable(path), app.workspace().page_count(),
                first_page + 1, first_page + pages);
    SyncView sync;
    Figures changes, zooms, resizes;
    for (int round = 0; round < rounds; ++round) {
        for (int i = 0; i < pages; ++i) {
            const int page = first_page + (i + 1) % pages;
            const double a = longest_ui_ms(app, [&] { app.go_to_page(page); });
            changes.add(a, sync.show(app, page));
        }
        for (int i = 0; i < 8; ++i) {
            const bool in = i < 4;
            const double a = longest_ui_ms(
                app, [&] { in ? app.page_view()->zoom_in() : app.page_view()->zoom_out(); });
            zooms.add(a, sync.rescale(app));
        }
        for (int i = 0; i < 6; ++i) {
            const QSize size = i % 2 ? QSize(1200, 800) : QSize(1000 + 40 * i, 700 + 20 * i);
            const double a = longest_ui_ms(app, [&] {
                window.resize(size);
                QApplication::processEvents();
            });
            resizes.add(a, sync.rescale(app));
        }
    }
    report("page change", changes);
    report("zoom step", zooms);
    report("resize", resizes);
}

// As the program ends: the pools' jobs (the page list's pictures, still
// drawing behind the last figure) stop before Qt and the statics go, which
// they would otherwise use as the process exits.
void end_background_work() {
    carvelle::stop_pool_jobs();
    carvelle::wait_for_pool_jobs(std::chrono::seconds(10));
}

}  // namespace
}  // namespace carvelle

int main(int argc, char** argv) {
    using namespace carvelle;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    TimingApplication qapp(argc, argv);
    QString path;
    int rounds = 2;
    bool heavy_only = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--rounds" && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--heavy-only")
            heavy_only = true;
        else
            path = QString::fromLocal8Bit(argv[i]);
    }
    if (path.isEmpty() && !heavy_only) {
        for (const char* candidate :
             {"/usr/share/doc/r-doc-pdf/manual/refman.pdf", "/usr/share/R/doc/manual/refman.pdf"}) {
            if (QFile::exists(QString::fromLatin1(candidate))) {
                path = QString::fromLatin1(candidate);
                break;
            }
        }
        // Timing only the generated page instead would read as the figures of
        // the real document.
        if (path.isEmpty()) {
            std::fprintf(stderr,
                         "page_render_bench: R's reference manual is missing (install r-doc-pdf, "
                         "pass a PDF, or --heavy-only for the generated page alone)\n");
            return 1;
        }
    }
    FailingDialogs dialogs;
    set_dialogs(&dialogs);
    MainWindow window;
    MainWindow& app = window;
    window.resize(1200, 800);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) std::fprintf(stderr, "window not shown\n");
    std::printf("page view %dx%d, device pixel ratio %.2f\n",
                app.page_view()->drawing_size().width(), app.page_view()->drawing_size().height(),
                app.page_view()->devicePixelRatioF());

    if (!path.isEmpty()) measure(window, app, path, 99, 8, rounds);
    fixtures::TempDir scratch("page_render_bench");
    const fixtures::fs::path heavy = scratch.file("heavy.pdf");
    fixtures::write_heavy_page_pdf(heavy, 200'000, 3);
    measure(window, app, QString::fromStdString(heavy.string()), 0, 3, rounds);
    end_background_work();
    set_dialogs(nullptr);
    return 0;
}
