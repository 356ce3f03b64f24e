#pragma once

#include <QImage>
#include <QString>

#include "preview/preview_task.h"
#include "ui/widgets/picture_view.h"

namespace carvelle {

// The picture area of a preview card: "等待加载..." until the render
// queue's picture comes, then the picture centred on "#f0f0f0" with its
// size caption. Once a picture is shown, a left double click whose first
// click was on this picture too emits double_clicked(); before that, or for
// a double click begun elsewhere, it does nothing.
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

    // The picture shown fainter (set before it comes): the region is not
    // exported whatever its switch said.
    void set_dimmed(bool dimmed);
    bool dimmed() const { return dimmed_; }

  signals:
    void double_clicked();

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    PreviewMeta meta_;
    bool armed_ = false;
    bool dimmed_ = false;
    // A left press came here (and the pointer stayed): a double click
    // counts only when its first click was on this picture too.
    bool pressed_ = false;
};

}  // namespace carvelle
