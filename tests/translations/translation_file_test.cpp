// The translation sources: every text translated, the translation keeping
// what the program relies on (its placeholders, its symbol prefix, one
// menu accelerator), and the .qm built from them holding every text.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTranslator>
#include <QXmlStreamReader>
#include <vector>

namespace {

struct Message {
    QString context;
    QString source;
    QStringList translations;  // one, or one per plural form
    bool unfinished = false;
    QString kind;  // the translation's type attribute
};

std::vector<Message> read_ts(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    std::vector<Message> messages;
    QXmlStreamReader xml(&file);
    QString context;
    Message message;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement()) continue;
        const auto name = xml.name();
        if (name == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (name == QLatin1String("message")) {
            message = Message{context, {}, {}, false, {}};
        } else if (name == QLatin1String("source")) {
            message.source = xml.readElementText();
        } else if (name == QLatin1String("translation")) {
            message.kind = xml.attributes().value(QLatin1String("type")).toString();
            message.unfinished = message.kind == QLatin1String("unfinished");
            // Plural forms are children; a plain translation is text.
            QString text;
            while (!xml.atEnd()) {
                xml.readNext();
                if (xml.isCharacters()) text += xml.text();
                if (xml.isStartElement() && xml.name() == QLatin1String("numerusform"))
                    message.translations << xml.readElementText();
                if (xml.isEndElement() && xml.name() == QLatin1String("translation")) break;
            }
            if (message.translations.isEmpty()) message.translations << text;
            messages.push_back(message);
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return messages;
}

QString ts_path() {
    return QStringLiteral(CARVELLE_SOURCE_DIR "/translations/carvelle_en.ts");
}

// The placeholders of a text (%1 ... %99, %n), as a sorted list.
QStringList placeholders(const QString& text) {
    static const QRegularExpression marker(QStringLiteral("%(\\d{1,2}|n)"));
    QStringList found;
    for (const QRegularExpressionMatch& m : marker.globalMatch(text)) found << m.captured(0);
    found.sort();
    return found;
}

// What a text starts with before its first letter or digit: a symbol and a
// space ("⌗ ", "◎ ", "➤ ", "+ ", "• ") that the translation keeps. Menu
// accelerator marks do not count.
QString symbol_prefix(QString text) {
    text.remove(QLatin1Char('&'));
    int i = 0;
    while (i < text.size() && !text[i].isLetterOrNumber() && text[i] != QLatin1Char('%') &&
           text[i] != QLatin1Char('\n') && text[i].category() != QChar::Punctuation_Open)
        ++i;
    return text.left(i);
}

bool has_chinese(const QString& text) {
    for (QChar c : text)
        if (c.script() == QChar::Script_Han) return true;
    return false;
}

TEST(TranslationFile, EveryTextIsTranslatedAndKeepsWhatTheProgramNeeds) {
    const std::vector<Message> messages = read_ts(ts_path());
    ASSERT_GT(messages.size(), 100u);
    for (const Message& m : messages) {
        const std::string where = m.context.toStdString() + " / " + m.source.toStdString();
        EXPECT_FALSE(m.unfinished) << where;
        EXPECT_TRUE(m.kind.isEmpty()) << where << ": " << m.kind.toStdString();
        for (const QString& t : m.translations) {
            // A translation of only blanks is a real one (a suffix left out).
            EXPECT_FALSE(t.isEmpty()) << where;
            EXPECT_FALSE(has_chinese(t)) << where << " -> " << t.toStdString();
            EXPECT_EQ(placeholders(t), placeholders(m.source))
                << where << " -> " << t.toStdString();
            EXPECT_EQ(symbol_prefix(t), symbol_prefix(m.source))
                << where << " -> " << t.toStdString();
            EXPECT_EQ(t.startsWith(QLatin1Char('\n')), m.source.startsWith(QLatin1Char('\n')))
                << where;
            // A menu title has one accelerator, a letter; no other text has one.
            const bool menu_title = m.source.contains(QStringLiteral("(&"));
            static const QRegularExpression accelerator(QStringLiteral("&[A-Za-z]"));
            EXPECT_EQ(t.count(accelerator), menu_title ? 1 : 0)
                << where << " -> " << t.toStdString();
        }
    }
}

// The menu titles' accelerators differ from each other in English too.
TEST(TranslationFile, MenuAcceleratorsAreDistinct) {
    QSet<QChar> keys;
    int titles = 0;
    for (const Message& m : read_ts(ts_path())) {
        if (m.context != QLatin1String("carvelle::MenuBar") || !m.source.contains("(&")) continue;
        ++titles;
        const QString& t = m.translations.first();
        const int at = t.indexOf(QLatin1Char('&'));
        ASSERT_GE(at, 0) << t.toStdString();
        keys.insert(t[at + 1].toLower());
    }
    EXPECT_EQ(keys.size(), titles);
}

// The compiled file gives every translation back for its context and source.
TEST(TranslationFile, CompiledFileHoldsEveryText) {
    QTranslator translator;
    ASSERT_TRUE(translator.load(QStringLiteral(CARVELLE_QM_FILE)));
    for (const Message& m : read_ts(ts_path())) {
        const QByteArray context = m.context.toUtf8(), source = m.source.toUtf8();
        if (m.translations.size() > 1) {
            EXPECT_EQ(translator.translate(context, source, nullptr, 1), m.translations[0]);
            EXPECT_EQ(translator.translate(context, source, nullptr, 2), m.translations[1]);
        } else {
            EXPECT_EQ(translator.translate(context, source), m.translations[0])
                << m.source.toStdString();
        }
    }
}

}  // namespace
