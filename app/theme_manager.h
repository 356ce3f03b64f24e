#pragma once

#include <QFont>
#include <QObject>
#include <QString>

namespace carvelle {

// The program's look as a whole: the theme in use (switched here and
// remembered for the next start), the application default font, and the
// named styles shared by several views. Views that draw in theme colours of
// their own restyle themselves on theme::notifier().
class ThemeManager : public QObject {
    Q_OBJECT
  public:
    // Sets the application default font (sized for the screen's DPI) and
    // defines the shared named styles from the theme in use.
    explicit ThemeManager(QObject* parent = nullptr);

    // The DPI-sized font of widgets without a font of their own.
    const QFont& default_font() const { return default_font_; }

  public slots:
    // Makes `name` the theme in use and remembers it; the widgets are
    // restyled once, with every named style already in the new colours.
    void change_theme(const QString& name);

  private:
    // The shared named styles, in the colours of the theme in use.
    void define_styles();

    QFont default_font_;
};

}  // namespace carvelle
