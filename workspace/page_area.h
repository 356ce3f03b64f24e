#pragma once

#include <QFrame>
#include <QString>

class QLabel;
class QPushButton;

namespace carvelle {

class ElidedLabel;
class PageSetBar;
class PageView;
namespace model {
class GutterService;
class PageRenderService;
class WorkspaceModel;
}  // namespace model

// The main window's middle column: the info bar naming the file and the
// page shown (the zoom level at its right; the page set the page follows
// when it is not the document's layout), the page-set strip, the page view, and the floating
// buttons to the previous and next page over it. The buttons follow the
// theme and never cover a cut line's handle; their clicks change the model's
// current page.
class PageArea : public QFrame {
    Q_OBJECT
  public:
    PageArea(model::WorkspaceModel* workspace, model::PageRenderService* renderer,
             model::GutterService* gutters, QWidget* parent = nullptr);

    PageView* page_view() const { return page_view_; }
    // The strip of page-set controls over the page view.
    PageSetBar* page_set_bar() const { return page_set_bar_; }
    ElidedLabel* info_bar() const { return info_bar_; }
    // The page view's zoom, "125%", beside the info bar while a page is shown.
    QLabel* zoom_label() const { return zoom_label_; }
    QPushButton* previous_button() const { return previous_button_; }
    QPushButton* next_button() const { return next_button_; }

    // `text` in the info bar for `ms` milliseconds, then the page again.
    void show_notice(const QString& text, int ms);

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void show_page_name();
    // The page's set after an edit, when it changed.
    void show_page_set();
    // "  |  ..." naming the set the page shown follows; empty for none.
    QString page_set_text() const;
    void show_zoom();
    // Each button at its place beside the page view's edge, shown when there
    // is a page that way.
    void place_buttons();
    void apply_border();
    // After a theme switch: the buttons' style, the border, the background.
    void apply_theme();

    model::WorkspaceModel* workspace_;
    ElidedLabel* info_bar_ = nullptr;
    QLabel* zoom_label_ = nullptr;
    PageView* page_view_ = nullptr;
    PageSetBar* page_set_bar_ = nullptr;
    QPushButton* previous_button_ = nullptr;
    QPushButton* next_button_ = nullptr;
};

}  // namespace carvelle
