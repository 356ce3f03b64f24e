/*
 * Installs the translator for the chosen language on the application and looks up single texts in
 * either language. Installed translators are children of the application under one shared object
 * name, which is how the next install_translations call finds and deletes them. The variable
 * installed holds the last requested language; translate_in reads it to choose between the
 * application's translators and a temporary one.
 */
#include "ui/translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "ui/resource_path.h"

namespace carvelle {
namespace {

// Marks the translators this file installs, so that a later call finds them.
const char* const kInstalledName = "carvelle_translation";

Language installed = Language::chinese;

QLocale locale_of(Language language) {
    return language == Language::english ? QLocale(QLocale::English, QLocale::UnitedStates)
                                         : QLocale(QLocale::Chinese, QLocale::China);
}

bool load_program_translation(QTranslator& translator, Language language) {
    return translator.load(QStringLiteral("carvelle_") + language_code(language),
                           translations_folder());
}

// Takes ownership of translator: deletes it when loading failed, otherwise makes it a direct child
// of the application, as the search in install_translations requires.
bool install(QCoreApplication& application, QTranslator* translator, bool loaded) {
    if (!loaded) {
        delete translator;
        return false;
    }
    translator->setParent(&application);
    translator->setObjectName(QString::fromLatin1(kInstalledName));
    return QCoreApplication::installTranslator(translator);
}

}  // namespace

QString language_code(Language language) {
    return language == Language::english ? QStringLiteral("en") : QStringLiteral("zh");
}

std::optional<Language> language_from_code(const QString& code) {
    const QString text = code.trimmed().toLower();
    if (text == QLatin1String("zh")) return Language::chinese;
    if (text == QLatin1String("en")) return Language::english;
    return std::nullopt;
}

// An unrecognised environment value counts as unset: "fr" with remembered "en" gives english.
Language startup_language(const QString& environment, const QString& remembered) {
    if (std::optional<Language> chosen = language_from_code(environment)) return *chosen;
    return language_from_code(remembered).value_or(Language::chinese);
}

QString translations_folder() {
    return resource_path(QStringLiteral("translations"));
}

bool install_translations(QCoreApplication& application, Language language) {
    // Deleting a translator removes it from the application.
    for (QTranslator* old : application.findChildren<QTranslator*>(
             QString::fromLatin1(kInstalledName), Qt::FindDirectChildrenOnly))
        delete old;
    // Set before loading, so current_language() reports this language even when its file is
    // missing and the call returns false.
    installed = language;
    const QLocale locale = locale_of(language);
    QLocale::setDefault(locale);
    if (language == Language::chinese) {
        // The program's texts are Chinese already; Qt's own come from Qt.
        auto* qt = new QTranslator;
        // Qt tries names from specific to general, such as qtbase_zh_CN before qtbase_zh.
        return install(application, qt,
                       qt->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                                QLibraryInfo::path(QLibraryInfo::TranslationsPath)));
    }
    // Qt's own texts are English already.
    auto* program = new QTranslator;
    return install(application, program, load_program_translation(*program, language));
}

Language current_language() {
    return installed;
}

QString translate_in(Language language, const char* context, const char* source) {
    if (language == installed) return QCoreApplication::translate(context, source);
    // Chinese texts are the sources themselves, so a Chinese request while English is installed
    // loads nothing and returns source.
    if (language != Language::chinese) {
        QTranslator translator;
        if (load_program_translation(translator, language)) {
            const QString text = translator.translate(context, source);
            // An unknown text yields an empty string here and falls through to source.
            if (!text.isEmpty()) return text;
        }
    }
    return QString::fromUtf8(source);
}

}  // namespace carvelle
