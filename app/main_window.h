#pragma once

#include <QString>
#include <QWidget>
#include <atomic>
#include <memory>

namespace carvelle {

// The top-level main window. When it is destroyed it raises the
// main-window-gone flag that the preview worker reads. A PDF file dropped on
// it is announced by pdf_dropped.
class MainWindow : public QWidget {
    Q_OBJECT
  public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    std::shared_ptr<std::atomic<bool>> gone_flag() const { return gone_; }

  signals:
    void pdf_dropped(const QString& path);

  protected:
    // Remembers the window's place and size for the next start.
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    std::shared_ptr<std::atomic<bool>> gone_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace carvelle
