#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>
#include <vector>

class QCloseEvent;
class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;

namespace carvelle {

// The modal progress dialog of an export. It ignores the window's close
// button while the job runs and closes (and deletes itself) once the outcome
// is shown. Every method runs on the UI thread; the job reaches it only
// through calls posted with a QPointer, so a dialog that is gone is skipped.
class ExportProgressDialog : public QDialog {
    Q_OBJECT
  public:
    enum class State { Running, Succeeded, Failed };

    // Progress-bar units per percent: the bar is an integer widget, the
    // progress itself a double.
    static constexpr int kBarUnitsPerPercent = 100;

    ExportProgressDialog(QWidget* parent, const QString& title);

    QProgressBar* progress_bar() const { return progress_bar_; }
    QLabel* status_label() const { return status_label_; }
    QLabel* info_label() const { return info_label_; }
    QPushButton* close_button() const { return close_button_; }
    // Shown after a successful export: the file's name, and the buttons that
    // hand the file or its folder to the desktop's default handler.
    QLabel* file_label() const { return file_label_; }
    QPushButton* open_file_button() const { return open_file_button_; }
    QPushButton* open_folder_button() const { return open_folder_button_; }

    State state() const { return state_; }
    // The last progress value shown, 0 ... 100.
    double progress_value() const { return progress_value_; }

    // The file the export writes; a successful export names it and offers
    // to open it or its folder (nothing is offered without one).
    void set_output_path(const QString& path) { output_path_ = path; }

    void set_progress(double percent);
    // One page done: the bar first, then the status text.
    void show_progress(double percent, const QString& status);
    void show_writing();
    // `blank`: regions that could not be placed, whose pages stay blank;
    // `skipped_pages`: pages (1-based) that could not be read and were left out.
    // left_out: regions switched on that gave no page (too thin for the
    // slice filter, or without content to trim to).
    void on_success(int total, int blank = 0, const std::vector<int>& skipped_pages = {},
                    int left_out = 0);
    // The line that names the pages left out: "第 12 页无法读取，已跳过", runs
    // of consecutive pages as "3-5", the list cut short after a few runs.
    static QString skipped_pages_text(const std::vector<int>& pages);
    void on_error(const QString& message);

  signals:
    // After each per-page update, with the values shown.
    void progress_shown(double percent, const QString& status);
    // After every change of the status text.
    void status_shown(const QString& status);

  protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

  private:
    void set_status(const QString& text);
    void show_close_button();
    // Hands `path` to the desktop; says so when nothing opened it.
    void open_path(const QString& path);

    QProgressBar* progress_bar_ = nullptr;
    QLabel* status_label_ = nullptr;
    QLabel* info_label_ = nullptr;
    QPushButton* close_button_ = nullptr;
    QLabel* file_label_ = nullptr;
    QPushButton* open_file_button_ = nullptr;
    QPushButton* open_folder_button_ = nullptr;
    QWidget* button_box_ = nullptr;
    QString output_path_;
    State state_ = State::Running;
    double progress_value_ = 0;
};

// Builds the progress dialog as a top-level child of `parent` (transient for
// it), 450 x 200 centred on the screen, application-modal, and shows it. An
// empty `title` gives the default one, "正在导出..." (translated).
ExportProgressDialog* create_progress_window(QWidget* parent, const QString& title = QString());

}  // namespace carvelle
