#pragma once

#include <QString>
#include <optional>

class QCoreApplication;

namespace carvelle {

// The languages of the program's texts. Chinese is the source language of
// every text and the language of a first start, whatever the system's locale.
enum class Language { chinese, english };

// The code a language is remembered and chosen by: "zh", "en".
QString language_code(Language language);
// The language of a code ("zh", "en", any case, blanks around ignored);
// nothing for any other text.
std::optional<Language> language_from_code(const QString& code);

// The language of a run: `environment` (CARVELLE_LANG) when it names one,
// otherwise the `remembered` choice when it names one, otherwise Chinese.
Language startup_language(const QString& environment, const QString& remembered);

// The folder of the translation files: "translations" in the program's
// resource folder (see resource_path).
QString translations_folder();

// Makes `language` the language of the program's texts and of Qt's own
// (standard buttons, file dialogs, context menus of text fields), and the
// default locale. Translations installed by an earlier call are removed
// first. Chinese needs no file of the program's but Qt's Chinese texts;
// English needs carvelle_en.qm and no file of Qt's. Returns false when a
// needed file is missing: those texts then stay in their source language.
bool install_translations(QCoreApplication& application, Language language);

// The language installed last (Chinese before any install).
Language current_language();

// `source` of `context` in `language`, whichever language is installed, for
// a text that must be read in another language than the running one (the
// note that a language choice applies after a restart). The source text
// when no translation is found.
QString translate_in(Language language, const char* context, const char* source);

}  // namespace carvelle
