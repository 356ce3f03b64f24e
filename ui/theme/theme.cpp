// The theming layer: the themes of themes.json, the application palette and
// one generated style sheet that gives every themed widget its colours.
#include "ui/theme/theme.h"

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

// Resources of a static library must be registered by name from the global
// namespace; this also makes the linker keep them.
static void init_theme_resources() {
    Q_INIT_RESOURCE(theme);
}

namespace carvelle::theme {

// An unknown role gives an invalid colour, not an error. Its channels read as 0, so in the
// contrast arithmetic and in css() it acts like black.
QColor Theme::color(const QString& role) const {
    auto it = colors.find(role);
    return it == colors.end() ? QColor() : it->second;
}

QColor line_color(const Theme& t) {
    return t.is_light() ? t.color("border") : t.color("selectbg");
}

namespace {

const char* const kThemesResource = ":/carvelle/theme/themes.json";
const char* const kStripesResource = ":/carvelle/theme/stripes.png";
const char* const kStyleProperty = "carvelleStyle";

std::vector<Theme> load_themes() {
    // Must run before the file is opened: until the resource is registered, the ":/" path does not
    // exist.
    init_theme_resources();
    QFile file(QString::fromLatin1(kThemesResource));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("themes.json is not embedded in the program");
    // Malformed JSON raises no error of its own: the document comes out null, the array empty, and
    // the check after the loop throws.
    const QJsonArray list =
        QJsonDocument::fromJson(file.readAll()).object().value("themes").toArray();
    std::vector<Theme> themes;
    for (const QJsonValue& entry : list) {
        const QJsonObject object = entry.toObject();
        Theme theme{object.value("name").toString(), object.value("type").toString(), {}};
        const QJsonObject colors = object.value("colors").toObject();
        for (auto it = colors.begin(); it != colors.end(); ++it)
            theme.colors[it.key()] = QColor(it.value().toString());
        themes.push_back(std::move(theme));
    }
    if (themes.empty()) throw std::runtime_error("themes.json holds no themes");
    return themes;
}

// ---- colour arithmetic -------------------------------------------------------

// Least contrast of text and of control outlines against what is behind them.
constexpr double kTextContrast = 4.5;
constexpr double kOutlineContrast = 3.0;

// Blends each channel linearly, with t = 0 giving a and t = 1 giving b, and rounds: from 0 to 255
// at 0.12 is 30.6, so 31. The result is opaque, whatever alpha the inputs had.
QColor mix(const QColor& a, const QColor& b, double t) {
    auto channel = [t](int x, int y) { return static_cast<int>(std::lround(x + (y - x) * t)); };
    return QColor(channel(a.red(), b.red()), channel(a.green(), b.green()),
                  channel(a.blue(), b.blue()));
}

// Moves only the HSV value and clamps it to 0..1, so hue, saturation and alpha stay. A grey has
// hue -1, which fromHsvF accepts back.
QColor with_value(const QColor& c, double delta) {
    float h, s, v, a;
    c.getHsvF(&h, &s, &v, &a);
    return QColor::fromHsvF(h, s, std::clamp(v + static_cast<float>(delta), 0.0f, 1.0f), a);
}

// A shade of a fill for the pointer over it (step 1) or a press (step 2):
// darker for bright fills, lighter for dark ones so the change shows.
QColor shade(const QColor& c, int step) {
    // A fill of value 0.90 goes to 0.82 and then 0.74; one of value 0.20 goes to 0.30 and then
    // 0.40. A negative step runs the other way, which palette_of uses.
    return c.valueF() > 0.35 ? with_value(c, -0.08 * step) : with_value(c, 0.10 * step);
}

// Relative luminance as WCAG defines it: each sRGB channel is made linear, then weighted by how
// bright the eye sees it. The weights add up to 1, so black is 0 and white is 1.
double luminance_of(const QColor& c) {
    auto linear = [](double x) {
        return x <= 0.03928 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

// The lighter colour goes on top, so the order of the arguments does not matter. Equal colours
// give 1, black and white give 1.05 / 0.05 = 21.
double contrast_of(const QColor& a, const QColor& b) {
    double la = luminance_of(a), lb = luminance_of(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The colour moved towards black or white, whichever stands out more from
// `behind`, just far enough to reach `minimum` contrast; unchanged when it
// already does.
QColor readable_on(const QColor& colour, const QColor& behind, double minimum) {
    if (contrast_of(colour, behind) >= minimum) return colour;
    const QColor target = contrast_of(Qt::black, behind) >= contrast_of(Qt::white, behind)
                              ? QColor(Qt::black)
                              : QColor(Qt::white);
    // Moves in steps of 2.5% and stops at the first that is enough, to keep as much of the hue as
    // possible. For #808080 on white (about 3.95) with a minimum of 4.5, step 3 gives 128 - 9.6 =
    // 118.4, so #767676, at about 4.54.
    for (int step = 1; step <= 40; ++step) {
        const QColor c = mix(colour, target, step / 40.0);
        if (contrast_of(c, behind) >= minimum) return c;
    }
    // Reached only when even pure black or white falls short. The better of the two gives at least
    // about 4.58 on any colour, so the layer's own minimums of 4.5 and 3 do not end here.
    return target;
}

// Text for a fill: the theme's light text, its dark or light role, its
// foreground or background, the first of them that reads at 4.5:1; else
// black or white.
QColor text_for_fill(const Theme& t, const QColor& fill, const QColor& preferred) {
    // The validity test matters because an invalid colour would be measured as black and could
    // pass on a bright fill.
    if (preferred.isValid() && contrast_of(preferred, fill) >= kTextContrast) return preferred;
    for (const char* role : {"selectfg", "dark", "light", "fg", "bg"})
        if (contrast_of(t.color(role), fill) >= kTextContrast) return t.color(role);
    return contrast_of(Qt::black, fill) >= contrast_of(Qt::white, fill) ? QColor(Qt::black)
                                                                        : QColor(Qt::white);
}

// Dark themes derive the trough from the selection colour, lowering its value by 0.2, so that it
// stays darker than the handle that neutral_handle takes from the same colour.
QColor trough_color(const Theme& t) {
    return t.is_light() ? t.color("light") : with_value(t.color("selectbg"), -0.2);
}
// The outline of a progress bar's trough, so that the empty bar shows.
QColor trough_edge(const Theme& t, const QColor& behind) {
    return readable_on(line_color(t), behind, kOutlineContrast);
}
QColor neutral_handle(const Theme& t) {
    return t.is_light() ? with_value(t.color("border"), -0.08) : t.color("selectbg");
}
QColor disabled_fill(const Theme& t) {
    return mix(t.color("bg"), t.color("fg"), 0.12);
}
QColor disabled_text(const Theme& t) {
    return mix(t.color("fg"), t.color("bg"), 0.5);
}

// Writes "#rrggbb" without alpha, so a translucent colour would come out opaque in the sheet.
QString css(const QColor& c) {
    return c.name(QColor::HexRgb);
}

// ---- selectors ------------------------------------------------------------------

// "A[attr]suffix, B[attr]suffix" for every widget class of a look.
QString select(const QStringList& classes, const QString& attr, const QString& suffix = {}) {
    QStringList parts;
    for (const QString& c : classes) parts << c + attr + suffix;
    return parts.join(", ");
}

// These lists decide which widget classes a look can reach; set_role on another class sets the
// properties but matches no rule. An unknown look gives an empty list. Type selectors match
// subclasses too, so "QWidget" covers any widget marked as a frame.
QStringList classes_of(const QString& look) {
    if (look == "solid" || look == "outline") return {"QPushButton", "QToolButton"};
    if (look == "toolbutton") return {"QToolButton", "QRadioButton", "QCheckBox", "QPushButton"};
    if (look == "label" || look == "inverse") return {"QLabel"};
    if (look == "frame") return {"QWidget"};
    if (look == "labelframe") return {"QGroupBox"};
    if (look == "separator") return {"QFrame"};
    if (look == "striped") return {"QProgressBar"};
    if (look == "round") return {"QScrollBar"};
    return {};
}

bool is_default_role(const QString& role) {
    return role.isEmpty() || role == "default";
}

// The fill/text colour a look draws in for a role.
QColor look_color(const Theme& t, const QString& role, const QString& look) {
    // A named role wins over the look's own default. The looks not listed below (solid, outline,
    // toolbutton, striped) fall through to primary.
    if (!is_default_role(role)) return t.color(role);
    if (look == "label" || look == "inverse" || look == "labelframe") return t.color("fg");
    if (look == "frame") return t.color("bg");
    if (look == "separator") return line_color(t);
    if (look == "round") return neutral_handle(t);
    return t.color("primary");
}

// Rules of a look drawn in `c` (text on a fill of c: `on`), for the widgets
// matched by `attr` ("" for the generic rules of a widget kind) that sit on
// `behind`. Text drawn straight on `behind` (labels, outlined buttons, group
// box titles) takes the role colour where it reads at 4.5:1 and a shade of it
// that does otherwise; outlines likewise at 3:1.
QString rules_for(const Theme& t, const QString& look, const QColor& c, const QColor& on,
                  const QString& attr, const QStringList& classes, const QColor& behind) {
    // Fills use c exactly as the theme has it, while text and edge may be shades of it. That is
    // why a filled state and an outlined state of one button can differ slightly in colour.
    const QString C = css(c), ON = css(on);
    const QColor text = readable_on(c, behind, kTextContrast);
    const QColor edge = readable_on(c, behind, kOutlineContrast);
    const QString TEXT = css(text), EDGE = css(edge);
    // Disabled text on `behind`: clearly fainter than the enabled text, but
    // still there.
    const QString OFF =
        behind == t.color("bg")
            ? css(disabled_text(t))
            : css(mix(readable_on(t.color("fg"), behind, kTextContrast), behind, 0.55));
    auto s = [&](const QString& suffix = {}) { return select(classes, attr, suffix); };
    // Keyboard focus: a 2-pixel frame in the text colour, one pixel less
    // padding so that nothing moves, instead of the style's dotted box
    // inside the button.
    auto focus_rule = [&](const char* padding) {
        // The box keeps its size: normally 1px of border and 5px 10px of padding make 6 and 11,
        // focused 2px and 4px 9px make 6 and 11 again. If a look's padding changes, the one passed
        // here must change with it.
        return s(":focus") + QString(" { border: 2px solid %1; padding: %2; outline: none; }\n")
                                 .arg(css(t.color("fg")), QLatin1String(padding));
    };
    QString r;
    if (look == "solid") {
        r += s() +
             QString(
                 " { background-color: %1; color: %2; border: 1px solid %1; padding: 5px 10px; }\n")
                 .arg(C, ON);
        // The order of the state rules matters, because among rules of equal weight the later one
        // wins. A pressed button is usually hovered as well, so pressed follows hover; disabled
        // follows checked so that a checked button still looks disabled; focus comes last and
        // touches only border and padding, leaving the fill to the others.
        r += s(":hover") +
             QString(" { background-color: %1; border-color: %1; }\n").arg(css(shade(c, 1)));
        // Each s() call yields a finished selector list for one state, so two states share a rule
        // by joining their lists with a comma.
        r += s(":pressed") + ", " + s(":checked") +
             QString(" { background-color: %1; border-color: %1; }\n").arg(css(shade(c, 2)));
        r += s(":disabled") + QString(" { background-color: %1; color: %2; border-color: %1; }\n")
                                  .arg(css(disabled_fill(t)), css(disabled_text(t)));
        r += focus_rule("4px 9px");
    } else if (look == "outline") {
        r += s() + QString(
                       " { background-color: transparent; color: %1; border: 1px solid %2; "
                       "padding: 5px 10px; }\n")
                       .arg(TEXT, EDGE);
        r += s(":hover") +
             QString(" { background-color: %1; color: %2; border-color: %1; }\n").arg(C, ON);
        // Hovering already fills the button with c, so pressing goes one shade further. The text
        // is chosen anew for that shade, since a colour that reads on c need not read on it.
        r += s(":pressed") + ", " + s(":checked") +
             QString(" { background-color: %1; border-color: %1; color: %2; }\n")
                 .arg(css(shade(c, 1)), css(text_for_fill(t, shade(c, 1), on)));
        r += s(":disabled") +
             QString(" { background-color: transparent; color: %1; border-color: %1; }\n").arg(OFF);
        r += focus_rule("4px 9px");
    } else if (look == "toolbutton") {
        r += s() + QString(
                       " { background-color: transparent; color: %1; border: 1px solid %2; "
                       "padding: 5px 6px; spacing: 0px; }\n")
                       .arg(TEXT, EDGE);
        // Shrinks the indicator of radio buttons and check boxes to nothing, so that they look
        // like flat toggle buttons and show their state through the checked fill.
        r += s("::indicator") + " { width: 0px; height: 0px; border: none; image: none; }\n";
        // Hover is only a 15% tint of the role colour over the background, and the text keeps its
        // colour; the full fill is left for checked and pressed.
        r += s(":hover") +
             QString(" { background-color: %1; }\n").arg(css(mix(t.color("bg"), c, 0.15)));
        r += s(":checked") + ", " + s(":pressed") +
             QString(" { background-color: %1; color: %2; border-color: %1; }\n").arg(C, ON);
        r += s(":disabled") +
             QString(" { background-color: transparent; color: %1; border-color: %1; }\n").arg(OFF);
        r += focus_rule("4px 5px");
    } else if (look == "label") {
        r += s() + QString(" { color: %1; }\n").arg(TEXT);
        r += s(":disabled") + QString(" { color: %1; }\n").arg(OFF);
    } else if (look == "inverse") {
        r += s() + QString(" { background-color: %1; color: %2; }\n").arg(C, ON);
    } else if (look == "frame") {
        r += s() + QString(" { background-color: %1; border: none; }\n").arg(C);
    } else if (look == "labelframe") {
        // The top margin makes room for the title, which is placed in the margin area and so sits
        // on the border line. The border takes the theme's line colour; the role colours only the
        // title.
        r += s() +
             QString(" { border: 1px solid %1; margin-top: 0.7em; }\n").arg(css(line_color(t)));
        r += s("::title") + QString(
                                " { subcontrol-origin: margin; subcontrol-position: top left; "
                                "left: 8px; padding: 0px 3px; color: %1; }\n")
                                .arg(TEXT);
    } else if (look == "separator") {
        r += s() +
             QString(" { border: none; background-color: %1; min-height: 1px; max-height: 1px; }\n")
                 .arg(C);
    } else if (look == "striped") {
        r += s() + QString(
                       " { background-color: %1; border: 1px solid %2; color: %3; "
                       "text-align: center; }\n")
                       .arg(css(trough_color(t)), css(trough_edge(t, behind)), css(t.color("fg")));
        // The stripes image is painted over the chunk's fill, so one image serves every role.
        r += s("::chunk") + QString(" { background-color: %1; background-image: url(%2); }\n")
                                .arg(C, QString::fromLatin1(kStripesResource));
    } else if (look == "round") {
        const QString trough = css(trough_color(t));
        r += s(":vertical") +
             QString(" { background-color: %1; width: 12px; margin: 0px; border: none; }\n")
                 .arg(trough);
        r += s(":horizontal") +
             QString(" { background-color: %1; height: 12px; margin: 0px; border: none; }\n")
                 .arg(trough);
        // The 12px bar less a 2px margin on both sides leaves a handle 8px across, and a radius of
        // 4px is half of that, which rounds its ends. Changing one of the three numbers means
        // changing the others.
        r += s("::handle") +
             QString(" { background-color: %1; border-radius: 4px; margin: 2px; }\n").arg(C);
        // A minimum length keeps the handle large enough to grab when the content is very long.
        r += s("::handle:vertical") + " { min-height: 24px; }\n";
        r += s("::handle:horizontal") + " { min-width: 24px; }\n";
        r += s("::handle:hover") + ", " + s("::handle:pressed") +
             QString(" { background-color: %1; }\n").arg(css(shade(c, 1)));
        // A bar with nothing to scroll shows its trough only.
        const QString idle = "[nothing_to_scroll=\"true\"]";
        // The handle is still there but painted in the trough's colour, also under the pointer.
        // These rules come after the normal handle rules so that they win. Qt reads property
        // selectors when it polishes a widget, so a bar whose property changes later must be
        // polished again.
        r += s(idle + "::handle") + ", " + s(idle + "::handle:hover") +
             QString(" { background-color: %1; }\n").arg(trough);
    }
    return r;
}

// Builds the selector that matches the properties set_role writes: an empty role and "solid" give
// [role="default"][look="solid"]. Both places must turn the empty role into "default", or widgets
// of the default role would match nothing.
QString attribute(const QString& role, const QString& look) {
    return QString("[role=\"%1\"][look=\"%2\"]")
        .arg(is_default_role(role) ? "default" : role, look);
}

// Rules for the widget kinds that carry no role: they look like the default
// role of their nearest look, and dialogs, menus and views get the theme's
// colours.
QString base_rules(const Theme& t) {
    const QString bg = t.hex("bg"), line = css(line_color(t));
    const QString fg = css(readable_on(t.color("fg"), t.color("bg"), kTextContrast));
    QString r;
    const QColor behind = t.color("bg");
    // The empty attribute gives bare class selectors, which weigh less than the role and look
    // selectors of look_rules. A widget given a role therefore overrides these rules without
    // regard to their order.
    r += rules_for(t, "solid", t.color("primary"), on_color(t, "primary"), {}, {"QPushButton"},
                   behind);
    // The text-on-fill colour is left invalid because the labelframe look draws no text on a fill.
    r += rules_for(t, "labelframe", t.color("fg"), {}, {}, {"QGroupBox"}, behind);
    r += QString(
             "QProgressBar { background-color: %1; border: 1px solid %4; color: %2; "
             "text-align: center; }\n"
             "QProgressBar::chunk { background-color: %3; }\n")
             .arg(css(trough_color(t)), fg, t.hex("primary"), css(trough_edge(t, behind)));
    // Scrollbars: flat trough, square handle, no arrow buttons.
    r += QString(
             "QScrollBar:vertical { background-color: %1; width: 12px; margin: 0px; border: none; "
             "}\n"
             "QScrollBar:horizontal { background-color: %1; height: 12px; margin: 0px; border: "
             "none; }\n"
             "QScrollBar::handle { background-color: %2; }\n"
             "QScrollBar::handle:hover, QScrollBar::handle:pressed { background-color: %3; }\n"
             "QScrollBar::handle:vertical { min-height: 24px; }\n"
             "QScrollBar::handle:horizontal { min-width: 24px; }\n"
             "QScrollBar::add-line, QScrollBar::sub-line { width: 0px; height: 0px; border: none; "
             "background: none; }\n"
             "QScrollBar::add-page, QScrollBar::sub-page { background: none; }\n")
             .arg(css(trough_color(t)), css(neutral_handle(t)), css(shade(neutral_handle(t), 1)));
    r += QString(
             "QMenu { background-color: %1; color: %2; border: 1px solid %3; padding: 2px 0px; }\n"
             "QMenu::item { background-color: transparent; padding: 5px 24px 5px 28px; }\n"
             "QMenu::item:selected { background-color: %4; color: %5; }\n"
             "QMenu::item:disabled { color: %6; }\n"
             "QMenu::separator { height: 1px; background-color: %3; margin: 4px 6px; }\n")
             .arg(bg, fg, line, t.hex("selectbg"), t.hex("selectfg"), css(disabled_text(t)));
    r += QString(
             "QMessageBox { background-color: %1; }\n"
             "QMessageBox QLabel { color: %2; }\n"
             "QToolTip { background-color: %1; color: %2; border: 1px solid %3; }\n")
             .arg(bg, fg, line);
    // Views take the input colours, but their header sections take the window's background and
    // text, so that headers read as part of the frame around the data.
    r += QString(
             "QTreeView, QListView, QTableView { background-color: %1; color: %2; border: 1px "
             "solid %3;"
             " selection-background-color: %4; selection-color: %5; alternate-background-color: "
             "%6; }\n"
             "QHeaderView::section { background-color: %7; color: %8; border: none;"
             " border-bottom: 1px solid %3; padding: 3px 6px; }\n")
             .arg(t.hex("inputbg"), t.hex("inputfg"), line, t.hex("selectbg"), t.hex("selectfg"),
                  t.hex("light"), bg, fg);
    // The plain line colour may be too faint to show where an input field begins, so here it is
    // raised to 3:1 against the window background. Menus and views keep it as it is.
    r += QString(
             "QLineEdit, QAbstractSpinBox, QTextEdit, QPlainTextEdit { background-color: %1; "
             "color: %2;"
             " border: 1px solid %3; selection-background-color: %4; selection-color: %5; padding: "
             "2px; }\n")
             .arg(t.hex("inputbg"), t.hex("inputfg"),
                  css(readable_on(line_color(t), behind, kOutlineContrast)), t.hex("selectbg"),
                  t.hex("selectfg"));
    return r;
}

// The palette roles that take a theme colour as it is.
constexpr std::pair<QPalette::ColorRole, const char*> kPaletteRoles[] = {
    {QPalette::Window, "bg"},
    {QPalette::WindowText, "fg"},
    {QPalette::Base, "inputbg"},
    {QPalette::AlternateBase, "light"},
    {QPalette::Text, "inputfg"},
    {QPalette::Button, "bg"},
    {QPalette::ButtonText, "fg"},
    {QPalette::BrightText, "selectfg"},
    {QPalette::Highlight, "selectbg"},
    {QPalette::HighlightedText, "selectfg"},
    {QPalette::Link, "primary"},
    {QPalette::LinkVisited, "info"},
    {QPalette::ToolTipBase, "bg"},
    {QPalette::ToolTipText, "fg"},
    {QPalette::PlaceholderText, "secondary"}};

QPalette palette_of(const Theme& t) {
    const QColor bg = t.color("bg");
    QPalette p;
    // The table goes first; the calls below then replace the entries that need a more readable or
    // a derived colour.
    for (const auto& [role, theme_role] : kPaletteRoles) p.setColor(role, t.color(theme_role));
    // Text in the foreground reads at 4.5:1 on the background, also in themes
    // whose own foreground is too light for that.
    const QColor fg = readable_on(t.color("fg"), bg, kTextContrast);
    for (QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::ButtonText, QPalette::ToolTipText})
        p.setColor(role, fg);
    p.setColor(QPalette::Text, readable_on(t.color("inputfg"), t.color("inputbg"), kTextContrast));
    // Step -1 turns the shading round: a bright background of value 0.90 becomes 0.98 here instead
    // of darker.
    p.setColor(QPalette::Light, shade(bg, -1));
    p.setColor(QPalette::Midlight, mix(bg, line_color(t), 0.5));
    p.setColor(QPalette::Mid, line_color(t));
    p.setColor(QPalette::Dark, shade(line_color(t), 2));
    p.setColor(QPalette::Shadow, t.color("dark"));
    // Setting a role without naming a group writes all groups, the disabled one included, so the
    // disabled colours have to be set after the calls above.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabled_text(t));
    p.setColor(QPalette::Disabled, QPalette::Button, disabled_fill(t));
    return p;
}

// ---- state of the layer ------------------------------------------------------------

const Theme* current = nullptr;
// Becomes true in the first install that really runs, not in one put off by a batch or skipped for
// lack of an application. Until then set_role and set_style_name keep asking for one.
bool installed = false;
// Number of StyleBatch objects alive; above zero, install() only records what was asked for.
int batch_depth = 0;
bool pending_install = false;
bool pending_palette = false;
std::vector<std::pair<QString, QString>> custom_styles;  // in order of first definition

// Gives end() when the name is not defined. The search is linear and compares names exactly.
auto find_custom_style(const QString& name) {
    return std::find_if(custom_styles.begin(), custom_styles.end(),
                        [&](const auto& entry) { return entry.first == name; });
}

// Qt matches property selectors only when it polishes a widget, so a changed role, look or style
// name shows only after this round of unpolish and polish.
void repolish(QWidget* widget) {
    if (!widget->testAttribute(Qt::WA_WState_Polished)) return;  // polished when shown
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

// Installs the current theme's style sheet plus the custom styles; the
// palette too when `with_palette`. Does nothing without an application.
void install(bool with_palette) {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    if (batch_depth > 0) {
        pending_install = true;
        // The requests are joined with "or": a theme change asks for the palette, and a later
        // define_style in the same batch, which does not, must not cancel that.
        pending_palette = pending_palette || with_palette;
        return;
    }
    if (!installed) {
        // Fusion draws every unstyled part from the palette on every platform.
        QApplication::setStyle(QStyleFactory::create("Fusion"));
        // The first install sets the palette even if only the sheet was asked for, since the
        // freshly set style would otherwise draw with colours that are not the theme's.
        with_palette = true;
    }
    installed = true;
    const Theme& t = current_theme();
    if (with_palette) QApplication::setPalette(palette_of(t));
    QString sheet = application_style_sheet(t);
    // Custom rules come last, so they win over the generated ones of equal weight, and a later
    // custom style wins over an earlier one.
    for (const auto& [name, rules] : custom_styles) sheet += rules;
    // Setting an application style sheet restyles every widget, so an unchanged sheet is not set
    // again.
    if (qApp->styleSheet() != sheet) qApp->setStyleSheet(sheet);
}

}  // namespace

StyleBatch::StyleBatch() {
    ++batch_depth;
}

StyleBatch::~StyleBatch() {
    // Only the outermost batch installs, and only if something was asked for meanwhile. A theme
    // change and three define_style calls inside one batch thus cost one install, with the
    // palette.
    if (--batch_depth > 0 || !pending_install) return;
    const bool with_palette = pending_palette;
    // The flags are cleared before installing so that the next batch starts with nothing pending.
    pending_install = pending_palette = false;
    install(with_palette);
}

const std::vector<Theme>& all_themes() {
    // Loaded on the first call and never changed afterwards, so references and pointers to its
    // themes stay valid until the program ends. If loading throws, the static stays uninitialised
    // and the next call tries again.
    static const std::vector<Theme> themes = load_themes();
    return themes;
}

QStringList theme_names() {
    QStringList names;
    for (const Theme& t : all_themes()) names << t.name;
    return names;
}

const Theme* find_theme(const QString& name) {
    for (const Theme& t : all_themes())
        if (t.name == name) return &t;
    return nullptr;
}

const Theme& current_theme() {
    // Until use_theme has found a theme, the first one in themes.json is in force.
    return current ? *current : all_themes().front();
}

void use_theme(const QString& name) {
    const Theme* t = find_theme(name);
    // An unknown name changes nothing and sends no signal.
    if (!t) return;
    current = t;
    install(true);
    // Sent after the switch, so slots that call current_theme() get the new theme. Inside a batch
    // the signal still goes out at once, while sheet and palette wait for the batch to end.
    // Choosing the theme already in use sends it too.
    emit notifier()->theme_changed();
}

QStringList roles() {
    return {"primary", "secondary", "success", "info", "warning", "danger",
            "light",   "dark",      "bg",      "fg",   "border"};
}

// application_style_sheet generates rules for exactly these names. A new look also needs a branch
// in classes_of and rules_for, and one in look_color if its default is not the primary colour.
QStringList looks() {
    return {"solid", "outline",    "toolbutton", "label",   "inverse",
            "frame", "labelframe", "separator",  "striped", "round"};
}

QColor on_color(const Theme& t, const QString& role) {
    // The default role counts as primary here. Looks whose default fill is another colour need
    // their own choice, as look_rules makes for "inverse".
    if (is_default_role(role)) return text_for_fill(t, t.color("primary"), t.color("selectfg"));
    if (role == "bg") return text_for_fill(t, t.color("bg"), t.color("fg"));
    if (role == "fg") return text_for_fill(t, t.color("fg"), t.color("bg"));
    if (role == "light") return text_for_fill(t, t.color("light"), t.color("dark"));
    if (role == "dark") return text_for_fill(t, t.color("dark"), t.color("light"));
    // Light text as the themes intend, unless it would be hard to read.
    return text_for_fill(t, t.color(role), t.color("selectfg"));
}

QString look_rules(const Theme& t, const QString& role, const QString& look) {
    QColor c = look_color(t, role, look);
    // A default inverse label is filled with the foreground colour, so its text starts from the
    // background colour; on_color would choose text for the primary fill instead.
    QColor on = (is_default_role(role) && look == "inverse") ? text_for_fill(t, c, t.color("bg"))
                                                             : on_color(t, role);
    return rules_for(t, look, c, on, attribute(role, look), classes_of(look), t.color("bg"));
}

namespace {

// Frames of these roles hold text and buttons (the page list, the preview's
// bars); what sits on them is made readable against the frame's fill rather
// than the background.
const char* const kContentFrames[] = {"light", "secondary", "dark"};

// The text looks again, for widgets inside a frame of `frame_role`.
QString rules_inside_frame(const Theme& t, const QString& frame_role) {
    const QColor behind = t.color(frame_role);
    // The trailing space makes a descendant selector: QWidget[role="light"][look="frame"] QLabel
    // matches labels at any depth inside a light frame.
    const QString frame = QString("QWidget%1 ").arg(attribute(frame_role, "frame"));
    auto inside = [&](const QStringList& classes) {
        QStringList out;
        for (const QString& c : classes) out << frame + c;
        return out;
    };
    // Labels without a role get the foreground, adjusted to the frame's fill.
    QString r = frame + QString("QLabel { color: %1; }\n")
                            .arg(css(readable_on(t.color("fg"), behind, kTextContrast)));
    QStringList all_roles = roles();
    // roles() leaves out the default role, so the empty name is added to cover widgets that use
    // it.
    all_roles.prepend("");
    for (const QString& look : {QStringLiteral("label"), QStringLiteral("outline")}) {
        for (const QString& role : all_roles) {
            const QColor c = look_color(t, role, look);
            // The frame's two attributes make these selectors weigh more than the general rules
            // for the same role and look, so inside the frame they win. Only the colours measured
            // against what lies behind change; hover and pressed fills stay the same.
            r += rules_for(t, look, c, on_color(t, role), attribute(role, look),
                           inside(classes_of(look)), behind);
        }
    }
    return r;
}

}  // namespace

QString application_style_sheet(const Theme& t) {
    QString sheet = base_rules(t);
    for (const QString& look : looks()) {
        // The default role is generated beside the named ones: 10 looks times 12 roles make 120
        // sets of rules.
        sheet += look_rules(t, "", look);
        for (const QString& role : roles()) sheet += look_rules(t, role, look);
    }
    for (const char* frame_role : kContentFrames) sheet += rules_inside_frame(t, frame_role);
    return sheet;
}

double contrast(const QColor& a, const QColor& b) {
    return contrast_of(a, b);
}

// On a mid-tone no colour may reach a high minimum such as 7; the result is then plain black or
// white, the better of the two.
QColor readable(const QColor& colour, const QColor& behind, double minimum) {
    return readable_on(colour, behind, minimum);
}

QColor themed_color(const Theme& t, const QString& colour) {
    // Three notations are understood: "on:primary" is the text colour for a primary fill,
    // "danger/light" is danger made readable at 4.5:1 on light, and a bare "danger" is the theme's
    // colour as it is. A bare unknown role gives an invalid colour.
    if (colour.startsWith(QLatin1String("on:"))) return on_color(t, colour.mid(3));
    const int slash = colour.indexOf(QLatin1Char('/'));
    if (slash < 0) return t.color(colour);
    return readable_on(t.color(colour.left(slash)), t.color(colour.mid(slash + 1)), kTextContrast);
}

void set_role(QWidget* widget, const QString& role, const QString& look) {
    // The first widget to get a role brings in the style sheet, so no separate start-up call is
    // needed.
    if (!installed) install(true);
    widget->setProperty("role", is_default_role(role) ? QStringLiteral("default") : role);
    widget->setProperty("look", look);
    // Plain widgets paint a style-sheet background only when asked to.
    if (look == "frame") widget->setAttribute(Qt::WA_StyledBackground, true);
    // Has to come after both properties are set, because polishing is what matches them against
    // the sheet.
    repolish(widget);
}

// For "QLabel" and "hint" this gives QLabel[carvelleStyle="hint"], which matches the property
// set_style_name writes. Rules passed to define_style need such a selector to reach only the
// widgets of that name.
QString style_selector(const QString& widget_class, const QString& name) {
    return QString("%1[%2=\"%3\"]").arg(widget_class, QLatin1String(kStyleProperty), name);
}

void define_style(const QString& name, const QString& rules) {
    // Redefining a style replaces its rules but keeps its place in the order, so which of two
    // custom styles wins does not change.
    auto it = find_custom_style(name);
    if (it == custom_styles.end())
        custom_styles.emplace_back(name, rules);
    else
        it->second = rules;
    // The palette depends on the theme alone and is left as it is. Outside a batch each call
    // builds the whole sheet again, so several definitions belong in one StyleBatch.
    install(false);
}

QString defined_style(const QString& name) {
    auto it = find_custom_style(name);
    // An unknown name and a style defined with empty rules both give an empty string.
    return it == custom_styles.end() ? QString() : it->second;
}

void set_style_name(QWidget* widget, const QString& name) {
    if (!installed) install(true);
    widget->setProperty(kStyleProperty, name);
    repolish(widget);
}

void set_focus_border(QWidget* widget, int width, const QColor& normal, const QColor& focused) {
    // A widget's own style sheet also applies to its children; the property in the selector keeps
    // the border off those that do not carry it.
    widget->setProperty("focusBorder", true);
    // Replaces any sheet the widget had of its own. Focus changes only the border's colour, so
    // nothing moves. The colours are written in as fixed values, so after a theme change this must
    // be called again with new ones.
    widget->setStyleSheet(QString("*[focusBorder=\"true\"] { border: %1px solid %2; }\n"
                                  "*[focusBorder=\"true\"]:focus { border-color: %3; }\n")
                              .arg(width)
                              .arg(css(normal), css(focused)));
}

Notifier* notifier() {
    // Created on first use and never deleted, so it can still be reached while other static
    // objects are torn down.
    static Notifier* instance = new Notifier;
    return instance;
}

}  // namespace carvelle::theme
