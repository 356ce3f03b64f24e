#pragma once

#include <QRect>
#include <QString>
#include <QStringList>
#include <optional>

#include "exporting/export_options.h"

namespace carvelle::model {

// The main window as it was left: its rectangle (without the frame) and
// whether it was maximised.
struct WindowPlacement {
    QRect geometry;
    bool maximized = false;
    friend bool operator==(const WindowPlacement&, const WindowPlacement&) = default;
};

// What the program remembers between runs, in QSettings' standard place
// for the application. Every read checks what it finds: a first start, a
// value of the wrong kind, or a settings file that cannot be read gives the
// default, never a half-read state.
class SettingsStore {
  public:
    // The theme last chosen when it is one of `known`, otherwise `fallback`.
    QString theme(const QStringList& known, const QString& fallback) const;
    void set_theme(const QString& name);

    // The code of the language last chosen ("zh", "en"), as it was written;
    // empty when none was remembered or the value is not a text.
    QString language() const;
    void set_language(const QString& code);

    // The export switches as remembered; the defaults are those of a first start.
    exporting::ExportOptions export_options() const;
    void set_export_options(const exporting::ExportOptions& options);

    // The folders last used to open and to save; empty (the dialog's own
    // default) when none was remembered or it no longer exists.
    QString open_folder() const;
    void set_open_folder(const QString& folder);
    QString save_folder() const;
    void set_save_folder(const QString& folder);

    // Whether dragged lines snap to gutters (the "吸附到间隙" switch); on
    // when never set.
    bool snap_to_gutters() const;
    void set_snap_to_gutters(bool on);

    // The layout last used on the document at `path` (its layout-file text),
    // for the last kRememberedLayouts documents; empty when none is known.
    QString remembered_layout(const QString& path) const;
    // Remembers `layout_text` for `path`, as the newest; the oldest beyond
    // the bound are forgotten.
    void remember_layout(const QString& path, const QString& layout_text);
    static constexpr int kRememberedLayouts = 50;

    std::optional<WindowPlacement> window_placement() const;
    void set_window_placement(const WindowPlacement& placement);
};

// Whether a remembered window rectangle can be used on the screens there are
// now (their available areas): it must fit inside one of them.
bool fits_a_screen(const QRect& window, const QList<QRect>& screens);

}  // namespace carvelle::model
