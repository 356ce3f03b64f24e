#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <vector>

#include "gutters/pdf/laid_pages.h"

class QWidget;

namespace carvelle {

class DocumentOpener;
class PageArea;
class PageList;
class PageView;
namespace model {
class GutterService;
class PageRenderService;
class WorkspaceModel;
}  // namespace model

// The page workspace of a window, wired together: the page render service
// and the gutter service the page view draws and snaps with, the document
// opener, the page list and the page area. The opener's first picture of a
// new document goes to the page view; the cut lines found by the detect
// request become one layout edit, or a notice in the page area when nothing
// is found. The window lays out the page list and the page area and takes
// the requests of its other views here.
class WorkspaceView : public QObject {
    Q_OBJECT
  public:
    // The page list and the page area are made as children of `columns`
    // (the window places them); dialogs are shown over `window`.
    WorkspaceView(model::WorkspaceModel* workspace, QWidget* window, QWidget* columns,
                  QObject* parent = nullptr);
    // The views still here go before the services they read.
    ~WorkspaceView() override;

    PageList* page_list() const { return page_list_; }
    PageArea* page_area() const { return page_area_; }
    PageView* page_view() const;
    DocumentOpener* opener() const { return opener_; }
    // Page gutters for snapping, document gutters for the detect request.
    model::GutterService& gutter_service() { return *gutter_service_; }

    // The cut lines at the document's gutters, found in the background;
    // nothing while the preview holds the layout.
    void detect_gutters();
    // True while the document's detection runs.
    bool is_detecting_gutters() const;

    // The document's layout written to a layout file the user picks, and a
    // layout file read and applied (in one step; sets naming no page of this
    // document are kept but said in the info bar). Failures are told.
    void save_layout();
    void load_layout();

  private:
    void apply_detected_layout(const std::vector<double>& found_h,
                               const std::vector<double>& found_v);
    // Every page looked at: the page sets the pages agree on, in one step.
    void apply_detected_pages(const gutters::LaidPages& laid);
    // The layout remembered for the document just opened, in one step, with
    // a notice; nothing when none is remembered or it is the one in force.
    void restore_remembered_layout();
    // The layout in force remembered for the open document.
    void remember_layout();
    // The notice for a layout applied whose sets `past_end` name no page.
    void show_applied(const QString& what, int past_end);

    model::WorkspaceModel* workspace_;
    QWidget* window_;
    model::PageRenderService* page_renderer_ = nullptr;
    model::GutterService* gutter_service_ = nullptr;
    DocumentOpener* opener_ = nullptr;
    QPointer<PageList> page_list_;
    QPointer<PageArea> page_area_;
};

}  // namespace carvelle
