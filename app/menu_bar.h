#pragma once

#include <QFrame>
#include <QMenu>
#include <QPointer>
#include <QString>

#include "ui/translations.h"

namespace carvelle {

namespace model {
class WorkspaceModel;
}

// The row of flat menu buttons at the top of the main window ("文件",
// "编辑", "视图", "主题", "语言", "帮助") and their menus. Undo and redo run on the
// model and are enabled as its history allows; the recent-files menu is
// read from RecentFiles each time it opens. Everything else the menus offer
// goes out as a request.
//
// The entries' shortcuts belong to this bar as well as to their menus, so
// they work anywhere in its window while the menus are closed.
class MenuBar : public QFrame {
    Q_OBJECT
  public:
    MenuBar(model::WorkspaceModel* workspace, QWidget* parent = nullptr);

    // The "最近打开" submenu.
    QMenu* recent_files_menu() const { return recent_files_menu_; }
    // The "吸附到间隙" switch of the "视图" menu (checkable; its owner keeps
    // it and the page view in step).
    QAction* snap_action() const { return snap_action_; }

  signals:
    void open_requested();
    // An entry of the recent-files menu.
    void open_path_requested(const QString& path);
    void quit_requested();
    // The document's layout to a layout file, a layout file to the document.
    void save_layout_requested();
    void load_layout_requested();
    void zoom_in_requested();
    void zoom_out_requested();
    void fit_view_requested();
    void previous_page_requested();
    void next_page_requested();
    void first_page_requested();
    void last_page_requested();
    void theme_requested(const QString& name);
    // An entry of the language menu (applied at the next start).
    void language_requested(Language language);
    void help_requested();

  private:
    // A menu button added at the right end of the row, and its menu.
    QMenu* add_menu_button(const QString& label);
    // The recent files, newest first, or "（无）" when there are none.
    void fill_recent_files_menu();

    model::WorkspaceModel* workspace_;
    QPointer<QMenu> recent_files_menu_;
    QAction* snap_action_ = nullptr;
};

}  // namespace carvelle
