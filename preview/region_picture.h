#pragma once

#include <QImage>
#include <QString>

#include "preview/preview_task.h"
#include "ui/widgets/picture_view.h"

namespace carvelle {

// The picture area of a preview card: "等待加载..." until the render
// queue's picture comes, then the picture centred on "#f0f0f0" with its
// size caption. Once a picture is shown, a left double click emits
// double_clicked(); before that it does nothing.
class RegionPicture : public PictureView {
    Q_OBJECT
  public:
    explicit RegionPicture(const PreviewMeta& meta, QWidget* parent = nullptr);

    // The region the card shows.
    const PreviewMeta& meta() const { return meta_; }

    // Shows the rendered region: the picture, its caption, the hand cursor,
    // and the double click armed.
    void show_rendered(const QImage& picture, const QString& caption);
    bool double_click_armed() const { return armed_; }

  signals:
    void double_clicked();

  protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;

  private:
    PreviewMeta meta_;
    bool armed_ = false;
};

}  // namespace carvelle
