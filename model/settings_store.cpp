/*
 * Saves the theme, language, snapping switch, export options, folders and window placement through
 * QSettings and reads them back. The methods keep no state of their own: they open a
 * default-constructed QSettings, so the application and organization names must be set before the
 * first call. Reads pass through stored(), which yields nothing on an error or a missing key, and
 * then through a check suited to the kind of value, with a fallback. Setters write what they are
 * given unchecked, so a new setting needs its validation on the reading side.
 */
#include "model/settings_store.h"

#include <QDir>
#include <QSettings>
#include <QVariant>
#include <cstddef>
#include <utility>

#include "exporting/export_plan.h"

namespace carvelle::model {
namespace {

// The keys are the saved format: the part before the slash is the QSettings group, and a renamed
// key leaves the value saved earlier unread, so its fallback applies.
const QString kTheme = QStringLiteral("appearance/theme");
const QString kLanguage = QStringLiteral("appearance/language");
const QString kAutoRotate = QStringLiteral("export/auto_rotate");
const QString kForceFit = QStringLiteral("export/force_fit");
const QString kExportAllPages = QStringLiteral("export/all_pages");
const QString kFilterByRatio = QStringLiteral("export/filter_by_ratio");
const QString kStripOutside = QStringLiteral("export/strip_outside");
const QString kPaper = QStringLiteral("export/paper");
const QString kPaperWidth = QStringLiteral("export/paper_width_mm");
const QString kPaperHeight = QStringLiteral("export/paper_height_mm");
const QString kMargin = QStringLiteral("export/margin_mm");
const QString kOverlap = QStringLiteral("export/overlap_mm");
const QString kTrim = QStringLiteral("export/trim");
const QString kOrder = QStringLiteral("export/order");
const QString kOpenFolder = QStringLiteral("folders/open");
const QString kSaveFolder = QStringLiteral("folders/save");
const QString kSnapToGutters = QStringLiteral("view/snap_to_gutters");
const QString kWindowGeometry = QStringLiteral("window/geometry");
const QString kWindowMaximized = QStringLiteral("window/maximized");

// The stored value when the settings could be read and hold one.
std::optional<QVariant> stored(const QSettings& settings, const QString& key) {
    // contains() is asked first because value() alone returns an invalid QVariant for a missing
    // key, which the conversions below would turn into an empty text.
    if (settings.status() != QSettings::NoError || !settings.contains(key)) return std::nullopt;
    return settings.value(key);
}

// A switch is only ever written as true or false; anything else read back
// (a hand-edited "maybe", a list) counts as not remembered.
bool read_switch(const QSettings& settings, const QString& key, bool fallback) {
    const std::optional<QVariant> value = stored(settings, key);
    if (!value) return fallback;
    // An INI file hands a saved switch back as the text "true", while a value set earlier in the
    // same run can still be a real bool; both forms must be accepted.
    if (value->typeId() == QMetaType::Bool) return value->toBool();
    // " TRUE " therefore reads as true, while "1" or "yes" gives the fallback.
    const QString text = value->toString().trimmed().toLower();
    if (text == QLatin1String("true")) return true;
    if (text == QLatin1String("false")) return false;
    return fallback;
}

// The names the paper and the order are stored under.
constexpr std::pair<exporting::PaperKind, const char*> kPaperNames[] = {
    {exporting::PaperKind::A4, "a4"},         {exporting::PaperKind::A3, "a3"},
    {exporting::PaperKind::A5, "a5"},         {exporting::PaperKind::B5, "b5"},
    {exporting::PaperKind::Letter, "letter"}, {exporting::PaperKind::Legal, "legal"},
    {exporting::PaperKind::Source, "source"}, {exporting::PaperKind::Custom, "custom"},
};
// Names are stored rather than enum numbers, so reordering the enumerators does not change the
// meaning of saved settings.
constexpr std::pair<exporting::ReadingOrder, const char*> kOrderNames[] = {
    {exporting::ReadingOrder::LeftToRight, "ltr"},
    {exporting::ReadingOrder::RightToLeft, "rtl"},
    {exporting::ReadingOrder::Booklet, "booklet"},
};

// Looks the stored text up in the table, from name to value. The match is exact, so "a4" is found
// and "A4" gives the fallback.
template <typename Value, std::size_t N>
Value read_name(const QSettings& settings, const QString& key,
                const std::pair<Value, const char*> (&names)[N], Value fallback) {
    const std::optional<QVariant> value = stored(settings, key);
    if (!value) return fallback;
    const QString text = value->toString();
    for (const auto& [v, name] : names)
        if (text == QLatin1String(name)) return v;
    return fallback;
}

// The inverse of read_name(). A value absent from the table is written under the first entry's
// name, so a new enumerator needs its own entry or it comes back as another value.
template <typename Value, std::size_t N>
QString name_of(Value value, const std::pair<Value, const char*> (&names)[N]) {
    for (const auto& [v, name] : names)
        if (v == value) return QLatin1String(name);
    return QLatin1String(names[0].second);
}

// A length in millimetres, or the fallback for anything that is not a number.
double read_mm(const QSettings& settings, const QString& key, double fallback) {
    const std::optional<QVariant> value = stored(settings, key);
    if (!value) return fallback;
    bool ok = false;
    const double mm = value->toString().toDouble(&ok);
    return ok ? mm : fallback;
}

QString read_folder(const QString& key) {
    const QSettings settings;
    const std::optional<QVariant> value = stored(settings, key);
    // An unquoted comma in an INI file makes the value a list, which is refused here instead of
    // being taken as a path.
    if (!value || value->typeId() != QMetaType::QString) return {};
    const QString folder = value->toString();
    // The empty text is tested first because QDir takes an empty path as the current directory,
    // which would pass exists().
    return !folder.isEmpty() && QDir(folder).exists() ? folder : QString();
}

}  // namespace

QString SettingsStore::theme(const QStringList& known, const QString& fallback) const {
    const QSettings settings;
    const std::optional<QVariant> value = stored(settings, kTheme);
    if (!value) return fallback;
    const QString name = value->toString();
    // Membership in `known` also stands in for a type check: whatever text a wrong value converts
    // to must still be the name of a theme on offer.
    return known.contains(name) ? name : fallback;
}

void SettingsStore::set_theme(const QString& name) {
    QSettings().setValue(kTheme, name);
}

QString SettingsStore::language() const {
    const QSettings settings;
    const std::optional<QVariant> value = stored(settings, kLanguage);
    // Only the type is checked, so the caller must be ready for a code it has no language for.
    return value && value->typeId() == QMetaType::QString ? value->toString() : QString();
}

void SettingsStore::set_language(const QString& code) {
    QSettings().setValue(kLanguage, code);
}

bool SettingsStore::snap_to_gutters() const {
    return read_switch(QSettings(), kSnapToGutters, true);
}

void SettingsStore::set_snap_to_gutters(bool on) {
    QSettings().setValue(kSnapToGutters, on);
}

// Reads each option by itself, so one bad switch costs only that switch; the values that depend on
// each other are checked together at the end.
exporting::ExportOptions SettingsStore::export_options() const {
    const QSettings settings;
    const exporting::ExportOptions defaults;
    exporting::ExportOptions options;
    options.auto_rotate = read_switch(settings, kAutoRotate, defaults.auto_rotate);
    options.force_fit = read_switch(settings, kForceFit, defaults.force_fit);
    options.export_all_pages = read_switch(settings, kExportAllPages, defaults.export_all_pages);
    options.filter_by_ratio = read_switch(settings, kFilterByRatio, defaults.filter_by_ratio);
    options.strip_outside = read_switch(settings, kStripOutside, defaults.strip_outside);
    options.paper.kind = read_name(settings, kPaper, kPaperNames, defaults.paper.kind);
    // Only a custom paper has its size read; other kinds keep the sizes `options` was constructed
    // with. A missing or unreadable measure becomes 0 and is left to check_options() to judge.
    if (options.paper.kind == exporting::PaperKind::Custom) {
        options.paper.width_mm = read_mm(settings, kPaperWidth, 0);
        options.paper.height_mm = read_mm(settings, kPaperHeight, 0);
    }
    options.margin_mm = read_mm(settings, kMargin, defaults.margin_mm);
    options.order = read_name(settings, kOrder, kOrderNames, defaults.order);
    // The range test below is phrased as a negation so that "nan", which fails both comparisons,
    // also returns to the default.
    options.overlap_mm = read_mm(settings, kOverlap, defaults.overlap_mm);
    options.trim = read_switch(settings, kTrim, defaults.trim);
    // A paper and margin that could not be used (a hand-edited file) are
    // forgotten rather than refused at every export.
    if (!(options.overlap_mm >= 0 && options.overlap_mm <= exporting::kMaxPaperMm))
        options.overlap_mm = defaults.overlap_mm;
    // Whatever problem is reported, paper and margin go back as a pair, so a custom size is
    // dropped with its margin. The switches, the order and the overlap are kept.
    if (exporting::check_options(options) != exporting::OptionsProblem::None) {
        options.paper = defaults.paper;
        options.margin_mm = defaults.margin_mm;
    }
    return options;
}

void SettingsStore::set_export_options(const exporting::ExportOptions& options) {
    QSettings settings;
    settings.setValue(kAutoRotate, options.auto_rotate);
    settings.setValue(kForceFit, options.force_fit);
    settings.setValue(kExportAllPages, options.export_all_pages);
    settings.setValue(kFilterByRatio, options.filter_by_ratio);
    settings.setValue(kStripOutside, options.strip_outside);
    settings.setValue(kPaper, name_of(options.paper.kind, kPaperNames));
    if (options.paper.kind == exporting::PaperKind::Custom) {
        settings.setValue(kPaperWidth, options.paper.width_mm);
        settings.setValue(kPaperHeight, options.paper.height_mm);
    } else {
        // Removing the sizes keeps old custom measures from resurfacing if the paper name alone is
        // later changed to "custom".
        settings.remove(kPaperWidth);
        settings.remove(kPaperHeight);
    }
    settings.setValue(kMargin, options.margin_mm);
    settings.setValue(kOrder, name_of(options.order, kOrderNames));
    settings.setValue(kOverlap, options.overlap_mm);
    settings.setValue(kTrim, options.trim);
}

// A folder that is missing now stays in the settings, so one on a detached drive is offered again
// once the drive is back.
QString SettingsStore::open_folder() const {
    return read_folder(kOpenFolder);
}
void SettingsStore::set_open_folder(const QString& folder) {
    QSettings().setValue(kOpenFolder, folder);
}
QString SettingsStore::save_folder() const {
    return read_folder(kSaveFolder);
}
void SettingsStore::set_save_folder(const QString& folder) {
    QSettings().setValue(kSaveFolder, folder);
}

std::optional<WindowPlacement> SettingsStore::window_placement() const {
    const QSettings settings;
    const std::optional<QVariant> geometry = stored(settings, kWindowGeometry);
    // QSettings restores a rectangle from its own text form; a text it cannot recognise as one
    // stays a string and is refused here.
    if (!geometry || geometry->typeId() != QMetaType::QRect) return std::nullopt;
    const QRect rect = geometry->toRect();
    // A rectangle is valid only with a width and height of at least 1.
    if (!rect.isValid()) return std::nullopt;
    // The geometry decides whether there is a placement at all: a maximized flag without it is
    // ignored, and geometry without the flag means not maximized.
    return WindowPlacement{rect, read_switch(settings, kWindowMaximized, false)};
}

void SettingsStore::set_window_placement(const WindowPlacement& placement) {
    QSettings settings;
    settings.setValue(kWindowGeometry, placement.geometry);
    settings.setValue(kWindowMaximized, placement.maximized);
}

// The whole window must lie in a single screen, shared edges included. With screens at x 0 to 1919
// and 1920 to 3839, a window 400 wide at x 1800 is refused although both together would show it.
// An empty list gives false.
bool fits_a_screen(const QRect& window, const QList<QRect>& screens) {
    if (!window.isValid()) return false;
    for (const QRect& screen : screens)
        if (screen.contains(window)) return true;
    return false;
}

}  // namespace carvelle::model
