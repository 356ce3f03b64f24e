#include "app/main_window.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QImageReader>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QScreen>
#include <QUrl>
#include <QVBoxLayout>
#include <cstdio>

#include "app/control_panel.h"
#include "app/help_dialog.h"
#include "app/menu_bar.h"
#include "app/theme_manager.h"
#include "export_view/export_controller.h"
#include "model/gutter_service.h"
#include "model/settings_store.h"
#include "model/workspace_model.h"
#include "preview/preview_dialog.h"
#include "ui/dialogs.h"
#include "ui/resource_path.h"
#include "ui/translations.h"
#include "ui/window_geometry.h"
#include "workspace/document_opener.h"
#include "workspace/page_area.h"
#include "workspace/page_list.h"
#include "workspace/page_view.h"
#include "workspace/workspace_view.h"

namespace carvelle {
namespace {

// Source texts, translated where they are shown. The note after a language
// choice is read in the language chosen.
const char* const kLanguageTitle = QT_TRANSLATE_NOOP("carvelle::MainWindow", "语言");
const char* const kLanguageNote =
    QT_TRANSLATE_NOOP("carvelle::MainWindow", "语言将在重启 Carvelle 后生效。");
const char* const kLanguageOk = QT_TRANSLATE_NOOP("carvelle::MainWindow", "确定");
constexpr int kNoticeMs = 3000;
// What a window manager usually adds around a window: borders and a title bar.
constexpr QSize kFrameAllowance(10, 40);

const char* const kOnePdfOnly =
    QT_TRANSLATE_NOOP("carvelle::MainWindow", "一次只能打开一个 PDF 文件");

// Whether a drag carries more than one local PDF file: taken, to say that
// only one opens at a time.
bool several_pdfs(const QMimeData* data) {
    if (data == nullptr || !data->hasUrls()) return false;
    int pdfs = 0;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile() && QFileInfo(url.toLocalFile())
                                         .suffix()
                                         .compare(QStringLiteral("pdf"), Qt::CaseInsensitive) == 0)
            ++pdfs;
    }
    return pdfs > 1;
}

// The one local PDF file a drag carries, or an empty string: several files,
// remote addresses and other kinds of files are not taken.
QString dropped_pdf(const QMimeData* data) {
    if (data == nullptr || !data->hasUrls() || data->urls().size() != 1) return {};
    const QUrl url = data->urls().first();
    if (!url.isLocalFile()) return {};
    const QString path = url.toLocalFile();
    return QFileInfo(path).suffix().compare(QStringLiteral("pdf"), Qt::CaseInsensitive) == 0
               ? path
               : QString();
}

}  // namespace

MainWindow::MainWindow(QWidget* parent) : QWidget(parent) {
    setAcceptDrops(true);
    setWindowTitle(tr("Carvelle - 页面分割工具"));

    theme_manager_ = new ThemeManager(this);
    workspace_ = new model::WorkspaceModel(this);
    menu_bar_ = new MenuBar(workspace_, this);
    // The right column, 220 pixels wide, is built before the page area,
    // which takes the remaining room.
    columns_ = new QFrame(this);
    control_panel_ = new ControlPanel(workspace_, columns_);
    workspace_view_ = new WorkspaceView(workspace_, this, columns_, this);
    export_controller_ = new ExportController(*workspace_, this, this);

    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    rows->addWidget(menu_bar_);
    build_columns();
    rows->addWidget(columns_);

    connect_views();
    restore_export_options();
    qApp->installEventFilter(this);
    place_and_show();
}

MainWindow::~MainWindow() {
    qApp->removeEventFilter(this);
    close_preview();
    // The views read the model and the services, which are children of this
    // window too and were made first: the views go first.
    delete columns_;
    delete menu_bar_;
}

void MainWindow::build_columns() {
    auto* columns = new QHBoxLayout(columns_);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(0);

    // Left column: the page list.
    columns->addSpacing(1);
    columns->addWidget(page_list());
    columns->addSpacing(1);

    // Middle column: info bar, page view and the floating page buttons;
    // right column: the control panel.
    columns->addWidget(page_area(), 1);
    columns->addSpacing(5);
    columns->addWidget(control_panel_);
    columns->addSpacing(5);
}

void MainWindow::connect_views() {
    connect(menu_bar_, &MenuBar::open_requested, this, &MainWindow::load_pdf);
    connect(menu_bar_, &MenuBar::open_path_requested, this,
            [this](const QString& path) { workspace_view_->opener()->open_in_background(path); });
    connect(menu_bar_, &MenuBar::quit_requested, qApp, &QApplication::quit);
    connect(menu_bar_, &MenuBar::save_layout_requested, workspace_view_,
            &WorkspaceView::save_layout);
    connect(menu_bar_, &MenuBar::load_layout_requested, workspace_view_,
            &WorkspaceView::load_layout);
    connect(menu_bar_, &MenuBar::zoom_in_requested, page_view(), &PageView::zoom_in);
    connect(menu_bar_, &MenuBar::zoom_out_requested, page_view(), &PageView::zoom_out);
    connect(menu_bar_, &MenuBar::fit_view_requested, page_view(), &PageView::fit_view);
    connect(menu_bar_, &MenuBar::previous_page_requested, this, &MainWindow::prev_page);
    connect(menu_bar_, &MenuBar::next_page_requested, this, &MainWindow::next_page);
    connect(menu_bar_, &MenuBar::first_page_requested, this, [this] { go_to_page(0); });
    connect(menu_bar_, &MenuBar::last_page_requested, this,
            [this] { go_to_page(workspace_->page_count() - 1); });
    connect(menu_bar_, &MenuBar::theme_requested, theme_manager_, &ThemeManager::change_theme);
    connect(menu_bar_, &MenuBar::language_requested, this, &MainWindow::choose_language);
    // Snapping as it was left; every change is remembered at once.
    const bool snapping = model::SettingsStore().snap_to_gutters();
    menu_bar_->snap_action()->setChecked(snapping);
    page_view()->set_snapping(snapping);
    connect(menu_bar_->snap_action(), &QAction::toggled, this, [this](bool on) {
        page_view()->set_snapping(on);
        model::SettingsStore().set_snap_to_gutters(on);
    });
    connect(menu_bar_, &MenuBar::help_requested, this, [this] { (new HelpDialog(this))->show(); });

    connect(control_panel_, &ControlPanel::detect_requested, this, &MainWindow::detect_gutters);
    connect(control_panel_, &ControlPanel::preview_requested, this, &MainWindow::preview_cut);
    connect(control_panel_, &ControlPanel::export_requested, this, &MainWindow::export_pdf);

    connect(&gutter_service(), &model::GutterService::detecting_changed, control_panel_,
            &ControlPanel::set_detecting);
}

void MainWindow::restore_export_options() {
    // The switches follow the model; from now on every change is remembered
    // at once.
    workspace_->set_export_options(model::SettingsStore().export_options());
    connect(workspace_, &model::WorkspaceModel::export_options_changed, this,
            [this] { model::SettingsStore().set_export_options(workspace_->export_options()); });
}

void MainWindow::place_and_show() {
    // Where the window was left, when that still fits on a screen as they
    // are now; otherwise 1200 x 800, centred.
    const std::optional<model::WindowPlacement> saved = model::SettingsStore().window_placement();
    QList<QRect> screens;
    for (const QScreen* screen : QGuiApplication::screens()) screens << screen->availableGeometry();
    if (saved && model::fits_a_screen(saved->geometry, screens)) {
        setGeometry(saved->geometry);
    } else {
        // 1200 x 800 at the usual place when that fits in the screen's free
        // area, frame included; on a small screen inside it, smaller if it
        // must be. The frame is not known before the window is shown: room
        // for a usual title bar and borders is kept.
        const QRect whole = screen() ? screen()->geometry() : QRect(0, 0, 1920, 1080);
        const QRect free = screen() ? screen()->availableGeometry() : whole;
        const auto box = [](const QRect& r) {
            return WindowBox{r.x(), r.y(), r.width(), r.height()};
        };
        const MainWindowPlace place = main_window_place(
            box(whole), box(free), kFrameAllowance.width(), kFrameAllowance.height());
        resize(place.w, place.h);
        move(place.x, place.y);
    }
    QCoreApplication::processEvents();
    set_app_icon();
    QCoreApplication::processEvents();
    if (saved && saved->maximized)
        showMaximized();
    else
        show();
}

void MainWindow::set_app_icon() {
    QString path = resource_path("APP.PNG");
    if (!QFileInfo::exists(path)) return;
    QImageReader reader(path);
    QImage image = reader.read();
    if (image.isNull()) {
        std::printf("%s\n", tr("图标加载失败: %1").arg(reader.errorString()).toStdString().c_str());
        std::fflush(stdout);
        return;
    }
    QIcon icon(QPixmap::fromImage(image));
    setWindowIcon(icon);
    QApplication::setWindowIcon(icon);
}

PageList* MainWindow::page_list() const {
    return workspace_view_->page_list();
}

PageArea* MainWindow::page_area() const {
    return workspace_view_->page_area();
}

PageView* MainWindow::page_view() const {
    return workspace_view_->page_view();
}

model::GutterService& MainWindow::gutter_service() {
    return workspace_view_->gutter_service();
}

PreviewDialog* MainWindow::preview_dialog() const {
    return preview_dialog_.data();
}

void MainWindow::load_pdf() {
    workspace_view_->opener()->choose_and_open();
}

void MainWindow::open_document(const QString& path) {
    workspace_view_->opener()->open(path);
}

void MainWindow::open_from_arguments(const QStringList& arguments) {
    workspace_view_->opener()->open_from_arguments(arguments);
}

bool MainWindow::is_opening() const {
    return workspace_view_->opener()->is_opening();
}

bool MainWindow::has_document() const {
    return workspace_->document()->has_document();
}

void MainWindow::prev_page() {
    workspace_->step_page(-1);
}

void MainWindow::next_page() {
    workspace_->step_page(1);
}

void MainWindow::go_to_page(int page) {
    // The views follow the model's current page.
    workspace_->set_current_page(page);
}

bool MainWindow::is_detecting_gutters() const {
    return workspace_view_->is_detecting_gutters();
}

void MainWindow::detect_gutters() {
    workspace_view_->detect_gutters();
}

void MainWindow::preview_cut() {
    if (preview_dialog_) {
        preview_dialog_->raise();
        preview_dialog_->activateWindow();
        return;
    }
    preview_dialog_ = PreviewDialog::open(*workspace_, this);
    if (preview_dialog_)
        connect(preview_dialog_, &PreviewDialog::ended, this,
                [this] { preview_dialog_ = nullptr; });
}

void MainWindow::close_preview() {
    if (preview_dialog_) preview_dialog_->end();
    preview_dialog_ = nullptr;
}

void MainWindow::export_pdf() {
    export_controller_->export_pdf();
}

void MainWindow::choose_language(Language language) {
    model::SettingsStore().set_language(language_code(language));
    if (language == current_language()) return;
    // Its button too: Qt's own "OK" would be in the language of this run.
    const auto in_chosen = [language](const char* text) {
        return translate_in(language, "carvelle::MainWindow", text);
    };
    dialogs().show_information(this, in_chosen(kLanguageTitle), in_chosen(kLanguageNote),
                               in_chosen(kLanguageOk));
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        auto* widget = qobject_cast<QWidget*>(watched);
        // Only keys aimed at the main window or one of its widgets: dialogs
        // and the preview are separate windows and keep their keys.
        // A text field keeps its cursor keys, and the page view takes them
        // while they move its selected line.
        const bool taken_by_widget =
            qobject_cast<QLineEdit*>(watched) || qobject_cast<QAbstractSpinBox*>(watched) ||
            (qobject_cast<PageView*>(watched) &&
             static_cast<PageView*>(watched)->interaction().takes_arrow(key->key()));
        if (widget && widget->window() == this && !taken_by_widget &&
            (key->key() == Qt::Key_Left || key->key() == Qt::Key_Right) &&
            QApplication::activeModalWidget() == nullptr) {
            if (key->key() == Qt::Key_Left)
                prev_page();
            else
                next_page();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // A maximised window is remembered with the size it returns to.
    model::SettingsStore().set_window_placement(
        {isMaximized() ? normalGeometry() : geometry(), isMaximized()});
    QWidget::closeEvent(event);
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (!dropped_pdf(event->mimeData()).isEmpty() || several_pdfs(event->mimeData()))
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
    const QString path = dropped_pdf(event->mimeData());
    if (path.isEmpty()) {
        if (several_pdfs(event->mimeData())) {
            event->acceptProposedAction();
            page_area()->show_notice(tr(kOnePdfOnly), kNoticeMs);
        }
        return;
    }
    event->acceptProposedAction();
    // Opened once the drop's own event has finished, so no drag is left
    // hanging while a message shows.
    QMetaObject::invokeMethod(
        this, [this, path] { workspace_view_->opener()->open_in_background(path); },
        Qt::QueuedConnection);
}

}  // namespace carvelle
