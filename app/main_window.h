#pragma once

#include <QWidget>
#include <atomic>
#include <memory>

namespace carvelle {

// The top-level main window. When it is destroyed it raises the
// main-window-gone flag that the preview worker reads.
class MainWindow : public QWidget {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    std::shared_ptr<std::atomic<bool>> gone_flag() const { return gone_; }

private:
    std::shared_ptr<std::atomic<bool>> gone_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace carvelle
