// Page view timings on a real multi-page PDF: one redraw during a line drag,
// a page change (the page view's request: the UI thread's part, and until the page is
// shown), and MuPDF's raw render of the same page at the same scale for
// comparison.
//
//   page_view_bench [file.pdf] [benchmark flags]
//
// Without a file it uses $CARVELLE_BENCH_PDF, else the Valgrind manual that
// Debian installs (gzip-compressed; unpacked to a temporary file first).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>

#include "ui/dialogs.h"
#include "app/main_window.h"
#include "layout/view_geometry.h"
#include "pdf/document.h"
#include "pdf/document_slot.h"
#include "workspace/page_view.h"

namespace carvelle {
namespace {

class FailingDialogs : public StandardDialogs {
  public:
    void show_error(QWidget*, const QString& title, const QString& text) override {
        std::fprintf(stderr, "%s: %s\n", qUtf8Printable(title), qUtf8Printable(text));
        std::exit(1);
    }
};

struct Setup {
    MainWindow window;
    MainWindow& app = window;
    int page = 0;  // the page the timings use
};
Setup* setup = nullptr;

bool gunzip(const QString& from, const QString& to) {
    gzFile in = gzopen(QFile::encodeName(from).constData(), "rb");
    if (!in) return false;
    QFile out(to);
    if (!out.open(QIODevice::WriteOnly)) {
        gzclose(in);
        return false;
    }
    char buffer[1 << 16];
    int n = 0;
    while ((n = gzread(in, buffer, sizeof buffer)) > 0) out.write(buffer, n);
    gzclose(in);
    return n == 0;
}

QString choose_pdf(int& argc, char** argv, const QTemporaryDir& scratch) {
    if (argc > 1 && argv[1][0] != '-') {
        QString path = QString::fromLocal8Bit(argv[1]);
        for (int i = 1; i < argc - 1; ++i) argv[i] = argv[i + 1];
        --argc;
        return path;
    }
    if (const char* env = std::getenv("CARVELLE_BENCH_PDF")) return QString::fromLocal8Bit(env);
    const QString manual = QStringLiteral("/usr/share/doc/valgrind/valgrind_manual.pdf.gz");
    const QString unpacked = scratch.filePath(QStringLiteral("valgrind_manual.pdf"));
    if (QFile::exists(manual) && gunzip(manual, unpacked)) return unpacked;
    return {};
}

// Runs the event loop until the page view has the picture it asked for.
void wait_for_page() {
    while (setup->app.page_view()->render_pending()) {
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    }
    QApplication::processEvents();
}

// A left-button event on the page view at `fy` of the displayed page's height.
void send_pointer(QEvent::Type type, double fy, Qt::MouseButtons held) {
    PageView* view = setup->app.page_view();
    const layout::DrawParams p = view->page_rect();
    const QPoint at =
        view->contentsRect().topLeft() + QPoint(p.x + p.w / 2, p.y + static_cast<int>(p.h * fy));
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(at), QPointF(view->mapToGlobal(at)), button, held,
                      Qt::NoModifier);
    QApplication::sendEvent(view, &event);
}

// Alternates between two pointer positions on the displayed page so that
// every motion moves the dragged line (and repaints).
double drag_position(int step) {
    return step % 2 ? 0.45 : 0.55;
}

void BM_DragRedraw(benchmark::State& state) {
    MainWindow& app = setup->app;
    const bool paint = state.range(0) != 0;
    app.workspace().set_current_page(setup->page);
    wait_for_page();
    app.workspace().set_direction(layout::Axis::Horizontal);
    app.workspace().replace_lines({0.5}, {}, QStringLiteral("布局"));
    wait_for_page();
    send_pointer(QEvent::MouseButtonPress, 0.5, Qt::LeftButton);
    if (app.page_view()->interaction().drag_index() != 0) state.SkipWithError("no line picked");
    int step = 1;
    for (auto _ : state) {
        send_pointer(QEvent::MouseMove, drag_position(step++), Qt::LeftButton);
        // The paint that the next event-loop pass would do.
        if (paint) app.page_view()->repaint();
    }
    send_pointer(QEvent::MouseButtonRelease, drag_position(step), Qt::NoButton);
}
BENCHMARK(BM_DragRedraw)->ArgName("paint")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A repaint at a new display size (it changes every time): the picture held
// is stretched over it and a new rendering is asked for (each request
// replacing the one before).
void BM_RedrawWithRescale(benchmark::State& state) {
    MainWindow& app = setup->app;
    PageView* view = app.page_view();
    app.workspace().set_current_page(setup->page);
    wait_for_page();
    int step = 0;
    for (auto _ : state) {
        view->set_view(step++ % 2 ? 1.0 : 0.99, QPoint());
        view->repaint();
    }
    view->set_view(1.0, QPoint());
    wait_for_page();
}
BENCHMARK(BM_RedrawWithRescale)->Unit(benchmark::kMillisecond);

// The UI thread's part of a page change: the request only.
void BM_ShowPage(benchmark::State& state) {
    MainWindow& app = setup->app;
    int step = 0;
    for (auto _ : state) {
        app.workspace().set_current_page(setup->page + step++ % 2);
    }
    wait_for_page();
}
BENCHMARK(BM_ShowPage)->Unit(benchmark::kMillisecond);

// A page change until the new page is on the canvas.
void BM_ShowPageUntilShown(benchmark::State& state) {
    MainWindow& app = setup->app;
    int step = 0;
    for (auto _ : state) {
        app.workspace().set_current_page(setup->page + step++ % 2);
        wait_for_page();
    }
}
BENCHMARK(BM_ShowPageUntilShown)->Unit(benchmark::kMillisecond);

// MuPDF alone: the render step of a page change for the same pages and scale.
void BM_RawMuPdfRender(benchmark::State& state) {
    MainWindow& app = setup->app;
    int step = 0;
    for (auto _ : state) {
        const int page = setup->page + step++ % 2;
        app.workspace().document()->with_open_document([&](pdf::Document& d) {
            const layout::Rect crop = d.crop_box(page);
            const double scale = *layout::page_render_scale(crop.width(), crop.height());
            pdf::RgbImage image = d.render(page, crop, scale);
            benchmark::DoNotOptimize(image.samples.data());
        });
    }
}
BENCHMARK(BM_RawMuPdfRender)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace carvelle

int main(int argc, char** argv) {
    using namespace carvelle;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    QTemporaryDir scratch;
    const QString path = choose_pdf(argc, argv, scratch);
    if (path.isEmpty()) {
        std::fprintf(stderr, "no PDF: pass a file or set CARVELLE_BENCH_PDF\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);

    FailingDialogs dialogs;
    set_dialogs(&dialogs);
    setup = new Setup;
    setup->app.open_document(path);
    QApplication::processEvents();
    if (setup->app.workspace().page_count() < 2) {
        std::fprintf(stderr, "%s: need at least two pages\n", qUtf8Printable(path));
        return 1;
    }
    // A page from the body of the document rather than its title page.
    setup->page = std::min(9, setup->app.workspace().page_count() - 2);
    setup->app.workspace().set_current_page(setup->page);
    wait_for_page();
    PageView* view = setup->app.page_view();
    const layout::DrawParams p = view->page_rect();
    std::printf(
        "file: %s, pages %d..%d, page at render scale %dx%d, displayed %dx%d in a %dx%d "
        "view\n",
        qUtf8Printable(path), setup->page + 1, setup->page + 2, view->page_pixels().width(),
        view->page_pixels().height(), p.w, p.h, view->drawing_size().width(),
        view->drawing_size().height());

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete setup;
    set_dialogs(nullptr);
    return 0;
}
