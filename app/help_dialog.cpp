// The help dialog: a short operating guide in an application-modal window.
#include "app/help_dialog.h"

#include <QDialog>
#include <QFontMetrics>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/dpi.h"
#include "ui/theme/theme.h"
#include "ui/window_geometry.h"

namespace carvelle {

namespace help {

namespace {
// These two values give the window its fixed size, feed the centring in dialog_position, and stand
// in for the screen size when no screen is found. They have to stay the same in all three places,
// or the window would sit off centre.
constexpr int kWidth = 600;
constexpr int kHeight = 560;
}  // namespace

// Non-ASCII symbols are written as escapes so that every code point is
// visible in the source: U+2022 bullet, U+FF1A full-width colon, U+FF0C
// full-width comma, U+3002 ideographic full stop, U+201C/U+201D quotes.
// The one character beyond the Basic Multilingual Plane in a translated text
// (U+1F534 red circle) is written as itself: lupdate drops \U escapes, and
// its source text would no longer match the program's. The texts are
// translated on every call, in the language installed at the time.
std::vector<Section> sections() {
    // Each entry is an icon, a title and its body lines. The icons are plain literals outside
    // tr(), so a translation cannot change them. The constructor numbers the sections by position,
    // so a new order here also changes object names such as help_body_3. An entry may hold its own
    // line break and then takes two rows on screen. The two circle symbols in a body make
    // BodyLabel paint that body itself.
    return {
        {QStringLiteral("\U0001F5B1\uFE0F"),
         HelpDialog::tr("画布交互"),
         {HelpDialog::tr("\u2022 添加/删除\uFF1A右键点击画布\uFF0C可添加或删除分割线\u3002"),
          HelpDialog::tr("\u2022 调整位置\uFF1A左键按住红色分割线拖动\u3002"),
          HelpDialog::tr("\u2022 视图缩放\uFF1A滚动鼠标滚轮\u3002"),
          HelpDialog::tr("\u2022 视图平移\uFF1A按住鼠标中键 (或 Shift+左键) 拖拽\u3002")}},
        {QStringLiteral("\U0001F4D0"),
         HelpDialog::tr("分割模式"),
         {HelpDialog::tr("\u2022 单向模式\uFF1A默认模式\uFF0C仅支持横向或纵向一种分割\u3002"),
          HelpDialog::tr("\u2022 网格模式\uFF1A勾选开启\uFF0C允许同时存在横竖分割线\u3002")}},
        {QStringLiteral("\U0001F4A1"),
         HelpDialog::tr("编辑技巧"),
         {HelpDialog::tr(
              "\u2022 颜色区分\uFF1A🔴亮红(可编辑)分割线 / \u2B55暗红(已锁定)分割线\u3002"),
          HelpDialog::tr(
              "\u2022 切换方向\uFF1A点击\u201C\u2630 横向分割\u201D或\u201C\u2AF4 纵向分割\u201D"
              "按钮切换编辑对象\u3002")}},
        {QStringLiteral("\U0001F680"),
         HelpDialog::tr("导出说明"),
         {HelpDialog::tr(
              "\u2022 序号预览\uFF1A画布上的数字 \u2460\u2461\u2462 代表导出后的页面顺序\u3002"),
          HelpDialog::tr(
              "\u2022 智能过滤\uFF1A建议开启\u201C智能过滤切片\u201D\uFF0C自动忽略过细区域\u3002"),
          HelpDialog::tr("\u2022 纸张规格\uFF1A导出的PDF固定为A4大小\u3002")}},
        {QStringLiteral("\u2328\uFE0F"),
         HelpDialog::tr("更多功能"),
         {HelpDialog::tr("\u2022 撤销/重做\uFF1A"
                         "Ctrl+Z 撤销\uFF0C"
                         "Ctrl+Y 或 Ctrl+Shift+Z 重做\u3002"),
          HelpDialog::tr("\u2022 快捷键\uFF1A"
                         "Ctrl+O 打开\uFF0C"
                         "Ctrl+R 预览\uFF0C"
                         "Ctrl+E 导出\uFF0C"
                         "F1 "
                         "帮助\u3002"),
          HelpDialog::tr("\u2022 "
                         "翻页与缩放\uFF1A\u2190/\u2192\u3001PageUp/PageDown\uFF1B"
                         "Ctrl+加号/减号/0\u3002"),
          HelpDialog::tr("\u2022 精确调整\uFF1A双击线的百分比可输入数值\uFF08回车确定\uFF0C"
                         "Esc 取消\uFF09\uFF1B\n"
                         "  单击选中一条线后\uFF0C方向键每次移动 0.1%\uFF0C按住 "
                         "Shift 移动 1%\u3002"),
          HelpDialog::tr("\u2022 跳转页面\uFF1A在页面列表下方输入页码后按回车\uFF08"
                         "Ctrl+G 到该输入框\uFF09\uFF1B\n"
                         "  信息栏右侧显示缩放比例\u3002"),
          HelpDialog::tr(
              "\u2022 自动检测\uFF1A\u201C\u2317 自动检测分割线\u201D把线放到页面的间隙\u3002"),
          HelpDialog::tr("  逐页检测\uFF0C封面等不同的页面单独成组\uFF1B"
                         "Esc 取消检测\u3002"),
          HelpDialog::tr("\u2022 页面组\uFF1A\u201C应用于\u201D选择修改全部页面\u3001奇数页\u3001"
                         "偶数页或当前页\uFF1B\n"
                         "  \u201C整页不分割\u201D和\u201C恢复为全文布局\u201D\uFF1B"
                         "\u201C文件\u201D菜单可保存\u3001载入布局\u3002"),
          snapping_line(),
          HelpDialog::tr("\u2022 打开\uFF1A拖入窗口\u3001命令行或\u201C文件 \u2192 "
                         "最近打开\u201D\uFF1B加密文件需输入密码\u3002"),
          HelpDialog::tr(
              "\u2022 导出选项\uFF1A自适应横竖版\u3001强制页面拉伸\u3001导出所有页面\u3002"),
          HelpDialog::tr("\u2022 清除区域外内容\uFF1A删除区域外的文字和图像\uFF0C不只是隐藏\u3002"),
          HelpDialog::tr("\u2022 输出设置\uFF1A纸张\uFF08"
                         "A4\u2026Legal\u3001原始尺寸或自定义宽\u00D7高\uFF09\u3001边距\u3001\n"
                         "  顺序\uFF08从左到右\u3001从右到左\u3001小册子\uFF09\u3002"),
          HelpDialog::tr("\u2022 重叠\uFF1A区域越过分割线多取若干毫米\uFF0C打印后便于拼贴\uFF1B\n"
                         "  裁掉空白边\uFF1A只保留有内容的部分\uFF0C\n"
                         "  没有内容的区域不导出\u3002"),
          HelpDialog::tr("\u2022 清除区域外内容时\uFF0C区域外的线条和图形也一并删除\u3002"),
          HelpDialog::tr(
              "\u2022 保留加密\uFF1A打开加密文档时出现\uFF0C导出的文件沿用原密码和权限\u3002"),
          HelpDialog::tr(
              "\u2022 语言\uFF1A在\u201C语言\u201D菜单中切换\uFF0C下次启动时生效\u3002")}},
    };
}

// The text has a line break inside, so this single entry fills two rows of the last section, the
// second indented by two spaces to sit under the first.
QString snapping_line() {
    return HelpDialog::tr(
        "\u2022 吸附\uFF1A拖动的线在 8 像素内吸附到间隙\uFF0C按住 Ctrl 或 Alt 拖动不吸附\uFF1B\n"
        "  \u201C视图 \u2192 吸附到间隙\u201D可关闭吸附\u3002");
}

// A 1920 x 1080 screen gives (1920 - 600) / 2 = 660 and (1080 - 560) / 2 = 260. A screen narrower
// or lower than the dialog gives a negative coordinate.
QPoint dialog_position(int screen_width, int screen_height) {
    const WindowPosition at = centered_on_screen(screen_width, screen_height, kWidth, kHeight);
    return {at.x, at.y};
}

// The match is exact and case-sensitive, so an empty or unknown type takes the pale grey meant for
// dark backgrounds.
QString body_color(const QString& theme_type) {
    return theme_type == QLatin1String("light") ? QStringLiteral("#555") : QStringLiteral("#ccc");
}

// The name must equal "Windows" exactly; any other string, an empty one included, takes the second
// font.
QFont icon_font(const std::string& os_name) {
    return QFont(os_name == "Windows" ? QStringLiteral("Segoe UI Emoji")
                                      : QStringLiteral("Apple Color Emoji"),
                 16);
}

}  // namespace help

namespace {

// The colours of the two kinds of cut line on the page, for the legend.
const QColor kEditableLine(0xff, 0x33, 0x33);
const QColor kLockedLine(0xaa, 0x00, 0x00);
// Held as whole code points because the red circle needs two QChars in a QString, so comparing
// QChar by QChar would never match it.
const char32_t kRedCircle = 0x1F534;
const char32_t kHollowCircle = 0x2B55;

// A body of plain lines that draws the red-circle and hollow-circle legend
// symbols as dots in the lines' own colours: emoji fonts without colour
// glyphs would draw them in the text colour. The text stays as it is.
class BodyLabel : public QLabel {
  public:
    using QLabel::QLabel;

  protected:
    // Text without a legend symbol goes to QLabel unchanged. Otherwise each line is walked by code
    // point: ordinary characters gather in a run, and a symbol first flushes that run and is then
    // drawn as a dot. This path replaces QLabel's painting, so it draws from the top left without
    // word wrap and does not read the label's alignment.
    void paintEvent(QPaintEvent* event) override {
        const QString all = text();
        if (!all.contains(QString::fromUcs4(&kRedCircle, 1)) &&
            !all.contains(QString::fromUcs4(&kHollowCircle, 1))) {
            QLabel::paintEvent(event);
            return;
        }
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QFontMetrics fm(font());
        // The contents rectangle leaves out the margins, so the 35-pixel left indent set by the
        // constructor holds here as it does in QLabel's own painting.
        const QRect area = contentsRect();
        const QColor ink = palette().color(foregroundRole());
        // The lines share the label's height as QLabel's own layout does
        // (a line with an emoji is taller than the font's line spacing).
        const QStringList lines = all.split(QLatin1Char('\n'));
        // The split yields at least one line, so the division is never by zero. With two lines in
        // a height of 50 and a line spacing of 20, the step is max(20, 25) = 25.
        const int step = std::max(fm.lineSpacing(), area.height() / int(lines.size()));
        // Centres the font's height within the step: with a step of 25, a font height of 17 and an
        // ascent of 13, the first baseline lies 4 + 13 = 17 below the top.
        int baseline = area.top() + (step - fm.height()) / 2 + fm.ascent();
        for (const QString& line : lines) {
            int x = area.left();
            QString run;
            // Draws the gathered run and moves x past it. The pen is set on each call because
            // drawing a dot leaves a different pen behind. An empty run, as when a line starts
            // with a symbol, draws nothing and leaves x alone.
            auto flush = [&] {
                p.setPen(ink);
                p.drawText(x, baseline, run);
                x += fm.horizontalAdvance(run);
                run.clear();
            };
            // Going through UCS-4 keeps a surrogate pair together as one value, so other emoji in
            // the line also reach the run whole.
            for (const char32_t c : line.toUcs4()) {
                if (c != kRedCircle && c != kHollowCircle) {
                    run += QString::fromUcs4(&c, 1);
                    continue;
                }
                flush();
                // The dot takes the width the font gives the symbol, so the text after it starts
                // where it would with the glyph drawn.
                const int advance = fm.horizontalAdvance(QString::fromUcs4(&c, 1));
                // The smaller of width and ascent keeps the dot inside both. An advance of 18 and
                // an ascent of 13 give 13 * 0.8 = 10.4, leaving 3.8 free on each side. Its centre
                // lies half the ascent above the baseline, lowered by one pixel.
                const double d = std::min(advance, fm.ascent()) * 0.8;
                const QRectF dot(x + (advance - d) / 2.0,
                                 baseline - fm.ascent() / 2.0 - d / 2.0 + 1, d, d);
                if (c == kRedCircle) {
                    p.setPen(Qt::NoPen);
                    p.setBrush(kEditableLine);
                    p.drawEllipse(dot);
                } else {
                    // The ring's stroke grows with the dot but stays at least 1.5 wide: a diameter
                    // of 10.4 gives about 1.73, one of 6 gives 1.5.
                    p.setPen(QPen(kLockedLine, std::max(1.5, d / 6)));
                    p.setBrush(Qt::NoBrush);
                    // A stroke is centred on its outline, so half of it falls outside; the inset
                    // of one pixel keeps a stroke of up to 2 within the dot's square.
                    p.drawEllipse(dot.adjusted(1, 1, -1, -1));
                }
                x += advance;
            }
            // Draws what follows the last symbol; without this, the end of the line would be
            // missing, as would a whole line that has no symbol.
            flush();
            baseline += step;
        }
    }
};

// The size is in points. Where this family is not installed, Qt substitutes another, so widths and
// heights are measured from the font and not assumed.
QFont fixed_font(int size, bool bold) {
    QFont font(QStringLiteral("微软雅黑"), size);
    font.setBold(bold);
    return font;
}

// A label of plain text in its own font, named for lookup.
QLabel* plain_label(const QString& text, QWidget* parent, const QString& name, const QFont& font) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setFont(font);
    // Without this, QLabel guesses the format and could read text that looks like markup as rich
    // text.
    label->setTextFormat(Qt::PlainText);
    return label;
}

}  // namespace

// Builds the whole window once, from the outside in: placement, heading, scrolling sections, then
// the button. Theme and texts are read during this call, so an open dialog keeps the body colour
// and language it was built with.
HelpDialog::HelpDialog(QWidget* parent) : QDialog(parent) {
    // A child of the main window: transient for it, and destroyed on close.
    setObjectName("help_dialog");
    // MainWindow creates a new dialog for each help request and keeps no pointer to it, so without
    // this closed dialogs would pile up until the main window goes.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("操作指南"));
    QScreen* screen =
        parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();
    // With no screen at all the dialog's own size stands in, which places it at (0, 0).
    const QSize screen_size =
        screen ? screen->geometry().size() : QSize(help::kWidth, help::kHeight);
    setFixedSize(help::kWidth, help::kHeight);
    move(help::dialog_position(screen_size.width(), screen_size.height()));
    // Has to be set before the window is shown, since a change of modality does not take effect on
    // a visible window. The caller uses show(), which returns at once, so the blocking of other
    // windows comes from this setting.
    setWindowModality(Qt::ApplicationModal);

    const QFont icon_font = help::icon_font(platform::operating_system_name());
    const QString body_style =
        QStringLiteral("color: %1;").arg(help::body_color(theme::current_theme().type));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* frame = new QFrame(this);
    outer->addWidget(frame);
    auto* content = new QVBoxLayout(frame);
    content->setContentsMargins(25, 25, 25, 25);
    content->setSpacing(0);

    auto* heading = plain_label(tr("Carvelle 操作指南"), frame, QStringLiteral("help_heading"),
                                fixed_font(14, true));
    theme::set_role(heading, "primary", "label");
    content->addWidget(heading, 0, Qt::AlignLeft);
    content->addSpacing(15);

    auto* separator = new QFrame(frame);
    separator->setFrameShape(QFrame::HLine);
    theme::set_role(separator, "", "separator");
    content->addWidget(separator);
    content->addSpacing(10);

    // The sections scroll between the heading and the button: the guide's
    // four fill the dialog, the features beyond them follow below.
    auto* scroll = new QScrollArea(frame);
    scroll->setObjectName(QStringLiteral("help_sections"));
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the container follow the viewport's width; with the horizontal bar switched off, a
    // wider container would be cut off with no way to reach the rest.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    theme::set_role(scroll->verticalScrollBar(), "", "round");
    // Made without a parent, as setWidget() below hands it to the scroll area, which then owns it.
    auto* sections = new QWidget;
    auto* sections_layout = new QVBoxLayout(sections);
    sections_layout->setContentsMargins(0, 0, 0, 0);
    sections_layout->setSpacing(0);

    int number = 1;
    for (const help::Section& section : help::sections()) {
        auto* box = new QFrame(sections);
        auto* box_layout = new QVBoxLayout(box);
        box_layout->setContentsMargins(0, 0, 0, 0);
        box_layout->setSpacing(0);

        auto* header = new QHBoxLayout;
        header->setSpacing(0);
        auto* icon =
            plain_label(section.icon, box, QStringLiteral("help_icon_%1").arg(number), icon_font);
        // A fixed width, four digits of the icon font, makes the titles start at the same x
        // however wide each emoji is drawn.
        icon->setFixedWidth(4 * QFontMetrics(icon_font).horizontalAdvance(QLatin1Char('0')));
        icon->setAlignment(Qt::AlignCenter);
        theme::set_role(icon, "info", "label");
        auto* title = plain_label(section.title, box, QStringLiteral("help_title_%1").arg(number),
                                  fixed_font(11, true));
        theme::set_role(title, "info", "label");
        header->addWidget(icon, 0, Qt::AlignVCenter);
        header->addWidget(title, 0, Qt::AlignVCenter);
        header->addStretch(1);
        box_layout->addLayout(header);
        box_layout->addSpacing(4);

        // Joining with the same character BodyLabel splits on makes entries and the breaks inside
        // them equal rows when painted.
        auto* body = new BodyLabel(section.lines.join(QLatin1Char('\n')), box);
        body->setObjectName(QStringLiteral("help_body_%1").arg(number));
        body->setFont(fixed_font(10, false));
        body->setTextFormat(Qt::PlainText);
        body->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        body->setContentsMargins(35, 0, 0, 0);
        body->setStyleSheet(body_style);
        box_layout->addWidget(body);

        sections_layout->addWidget(box);
        sections_layout->addSpacing(12);
        ++number;
    }
    // Takes up spare height when the sections are shorter than the viewport, so the bodies are not
    // stretched and their rows spread apart.
    sections_layout->addStretch(1);
    scroll->setWidget(sections);
    // The stretch factor gives the scroll area the height left over, so the heading and the button
    // stay in view while the sections scroll.
    content->addWidget(scroll, 1);

    auto* button_row = new QHBoxLayout;
    button_row->addStretch(1);
    auto* ok = new QPushButton(tr("我已了解"), frame);
    ok->setObjectName("help_close");
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter would then press
    // this one and close the guide.
    ok->setAutoDefault(false);
    theme::set_role(ok, "primary", "solid");
    // Fifteen digit widths of the button's own font, so the minimum grows with the font: a 7-pixel
    // digit gives 105 pixels.
    ok->setMinimumWidth(15 * ok->fontMetrics().horizontalAdvance(QLatin1Char('0')));
    // Closing also destroys the dialog through WA_DeleteOnClose, so nothing may use it after this
    // click has been handled.
    connect(ok, &QPushButton::clicked, this, &QDialog::close);
    button_row->addWidget(ok);
    content->addSpacing(10);
    content->addLayout(button_row);
}

}  // namespace carvelle
