#include "app/carvelle_app.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QImageReader>
#include <QKeyEvent>
#include <QScreen>
#include <QVBoxLayout>
#include <cstdio>

#include "app/control_panel.h"
#include "app/help_dialog.h"
#include "app/main_window.h"
#include "app/menu_bar.h"
#include "app/theme/theme.h"
#include "app/theme_manager.h"
#include "app/window_geometry.h"
#include "model/page_render_service.h"
#include "model/settings_store.h"
#include "export/export_controller.h"
#include "preview/preview_dialog.h"
#include "workspace/document_opener.h"
#include "workspace/page_area.h"
#include "workspace/page_view.h"

namespace carvelle {

QString resource_path(const QString& relative_name) {
    // A built program keeps its resources in "resources" beside the
    // executable, an installed one in <prefix>/share/carvelle; anything else
    // looks in the working directory.
    QString app_dir = QCoreApplication::applicationDirPath();
    if (!app_dir.isEmpty()) {
        for (const char* folder : {"resources", "../share/carvelle"}) {
            QDir resources(QDir(app_dir).filePath(QString::fromLatin1(folder)));
            if (resources.exists()) return resources.filePath(relative_name);
        }
    }
    return QDir(QDir::currentPath()).absoluteFilePath(relative_name);
}

CarvelleApp::CarvelleApp(MainWindow* main_window)
    : root(main_window) {
    root->hide();

    theme_manager_ = new ThemeManager(this);

    root->setWindowTitle(QStringLiteral("Carvelle - 页面分割工具"));
    workspace_ = new model::WorkspaceModel(this);
    page_renderer_ = new model::PageRenderService(this);
    opener_ = new DocumentOpener(workspace_, root, this);
    export_controller_ = new ExportController(*workspace_, root, this);

    menu_bar_ = new MenuBar(workspace_, root);
    auto* root_layout = new QVBoxLayout(root);
    root_layout->setContentsMargins(0, 0, 0, 0);
    root_layout->setSpacing(0);
    root_layout->addWidget(menu_bar_);
    setup_main_layout();
    connect_views();
    restore_export_options();
    qApp->installEventFilter(this);
    // A dropped file opens like one chosen in the dialog; the drop's own
    // event finishes first, so no drag is left hanging while a message shows.
    connect(root, &MainWindow::pdf_dropped, this, &CarvelleApp::open_document,
            Qt::QueuedConnection);
    center_window();
}

CarvelleApp::~CarvelleApp() {
    qApp->removeEventFilter(this);
    close_preview();
    // The page area reads the model and the page renderer, children of this
    // object: it goes first when the window outlives this object.
    delete page_area_.data();
}

void CarvelleApp::connect_views() {
    connect(menu_bar_, &MenuBar::open_requested, this, &CarvelleApp::load_pdf);
    connect(menu_bar_, &MenuBar::open_path_requested, this, &CarvelleApp::open_document);
    connect(menu_bar_, &MenuBar::quit_requested, qApp, &QApplication::quit);
    connect(menu_bar_, &MenuBar::zoom_in_requested, page_view(), &PageView::zoom_in);
    connect(menu_bar_, &MenuBar::zoom_out_requested, page_view(), &PageView::zoom_out);
    connect(menu_bar_, &MenuBar::fit_view_requested, page_view(), &PageView::fit_view);
    connect(menu_bar_, &MenuBar::previous_page_requested, this, &CarvelleApp::prev_page);
    connect(menu_bar_, &MenuBar::next_page_requested, this, &CarvelleApp::next_page);
    connect(menu_bar_, &MenuBar::first_page_requested, this, [this] { go_to_page(0); });
    connect(menu_bar_, &MenuBar::last_page_requested, this,
            [this] { go_to_page(workspace_->page_count() - 1); });
    connect(menu_bar_, &MenuBar::theme_requested, theme_manager_, &ThemeManager::change_theme);
    connect(menu_bar_, &MenuBar::help_requested, this, [this] { (new HelpDialog(root))->show(); });

    connect(control_panel_, &ControlPanel::detect_requested, this, &CarvelleApp::detect_gutters);
    connect(control_panel_, &ControlPanel::preview_requested, this, &CarvelleApp::preview_cut);
    connect(control_panel_, &ControlPanel::export_requested, this, &CarvelleApp::export_pdf);

    // The opener's first picture of a new document goes to the page view.
    connect(opener_, &DocumentOpener::first_page_drawn, page_view(),
            [this](const QImage& image) { page_view()->show_picture(PagePicture{image, {}}); });
}

void CarvelleApp::restore_export_options() {
    // The switches follow the model; from now on every change is remembered
    // at once.
    workspace_->set_export_options(model::SettingsStore().export_options());
    connect(workspace_, &model::WorkspaceModel::export_options_changed, this,
            [this] { model::SettingsStore().set_export_options(workspace_->export_options()); });
}

void CarvelleApp::center_window() {
    // Where the window was left, when that still fits on a screen as they
    // are now; otherwise 1200 x 800, centred.
    const std::optional<model::WindowPlacement> saved = model::SettingsStore().window_placement();
    QList<QRect> screens;
    for (const QScreen* screen : QGuiApplication::screens()) screens << screen->availableGeometry();
    if (saved && model::fits_a_screen(saved->geometry, screens)) {
        root->setGeometry(saved->geometry);
    } else {
        QRect screen = root->screen() ? root->screen()->geometry() : QRect(0, 0, 1920, 1080);
        WindowPosition at = main_window_position(screen.width(), screen.height());
        root->resize(1200, 800);
        root->move(at.x, at.y);
    }
    QCoreApplication::processEvents();
    set_app_icon();
    QCoreApplication::processEvents();
    if (saved && saved->maximized)
        root->showMaximized();
    else
        root->show();
}

void CarvelleApp::set_app_icon() {
    QString path = resource_path("APP.PNG");
    if (!QFileInfo::exists(path)) return;
    QImageReader reader(path);
    QImage image = reader.read();
    if (image.isNull()) {
        std::printf("图标加载失败: %s\n", reader.errorString().toStdString().c_str());
        std::fflush(stdout);
        return;
    }
    QIcon icon(QPixmap::fromImage(image));
    root->setWindowIcon(icon);
    QApplication::setWindowIcon(icon);
}

void CarvelleApp::load_pdf() {
    opener_->choose_and_open();
}

void CarvelleApp::open_document(const QString& path) {
    opener_->open(path);
}

void CarvelleApp::open_from_arguments(const QStringList& arguments) {
    opener_->open_from_arguments(arguments);
}

PageArea* CarvelleApp::page_area() const {
    return page_area_.data();
}

PageView* CarvelleApp::page_view() const {
    return page_area_->page_view();
}

void CarvelleApp::export_pdf() {
    export_controller_->export_pdf();
}

void CarvelleApp::preview_cut() {
    if (preview_dialog_) {
        preview_dialog_->raise();
        preview_dialog_->activateWindow();
        return;
    }
    preview_dialog_ = PreviewDialog::open(*workspace_, root);
    if (preview_dialog_)
        connect(preview_dialog_, &PreviewDialog::ended, this, [this] { preview_dialog_ = nullptr; });
}

PreviewDialog* CarvelleApp::preview_dialog() const {
    return preview_dialog_.data();
}

void CarvelleApp::close_preview() {
    if (preview_dialog_) preview_dialog_->end();
    preview_dialog_ = nullptr;
}

bool CarvelleApp::has_document() const {
    return workspace_->document()->has_document();
}

bool CarvelleApp::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        auto* widget = qobject_cast<QWidget*>(watched);
        // Only keys aimed at the main window or one of its widgets: dialogs
        // and the preview are separate windows and keep their keys.
        if (widget && widget->window() == root &&
            (key->key() == Qt::Key_Left || key->key() == Qt::Key_Right) &&
            QApplication::activeModalWidget() == nullptr) {
            if (key->key() == Qt::Key_Left)
                prev_page();
            else
                next_page();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace carvelle
