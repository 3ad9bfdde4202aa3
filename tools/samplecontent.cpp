// Reads the sample catalogue's rows (authors, tilesets with their screens, colour themes) from
// JSON.
#include "samplecontent.h"

#include "support/database.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>

#include <cmath>

namespace catgen {

namespace {

// Qt resource path; the leading colon makes QFile read the data compiled into the executable
// rather than a file on disk.
const QString kResourcePath = QStringLiteral(":/catgen/samplecatalogue.json");

// Every validation failure ends here, with the location first: for example "the sample catalogue's
// rows are broken: sample.tilesets[2].uid is not a whole number". Because it never returns,
// readEnding can end without a return statement.
[[noreturn]] void broken(const QString &where, const QString &problem)
{
    throw support::Error(
        QStringLiteral("the sample catalogue's rows are broken: %1 %2").arg(where, problem));
}

// One member of a JSON object, with the path a message names when it is missing or mistyped.
class Field
{
public:
    // Looks the key up once and builds its path, so owner "sample.tilesets[0]" with key "uid"
    // becomes "sample.tilesets[0].uid". An absent key throws at once, but a key present with a
    // JSON null passes and can be tested with isNull().
    Field(const QJsonObject &object, const QString &owner, const char *key)
        : mValue(object.value(QLatin1String(key)))
        , mWhere(owner + QLatin1Char('.') + QLatin1String(key))
    {
        if (mValue.isUndefined())
            broken(mWhere, QStringLiteral("is missing"));
    }

    const QString &where() const { return mWhere; }
    bool isNull() const { return mValue.isNull(); }

    // JSON numbers arrive as doubles, so 3.0 passes while 3.5, "3" and null throw. The 1e15 limit
    // is below 2^53, so every accepted value is a whole number a double holds exactly before the
    // cast.
    qint64 integer() const
    {
        const double number = mValue.toDouble();
        if (!mValue.isDouble() || std::trunc(number) != number || std::abs(number) > 1e15)
            broken(mWhere, QStringLiteral("is not a whole number"));
        return qint64(number);
    }
    QString text() const
    {
        if (!mValue.isString())
            broken(mWhere, QStringLiteral("is not a text"));
        return mValue.toString();
    }
    QJsonArray array() const
    {
        if (!mValue.isArray())
            broken(mWhere, QStringLiteral("is not a list"));
        return mValue.toArray();
    }
    QJsonObject object() const
    {
        if (!mValue.isObject())
            broken(mWhere, QStringLiteral("is not an object"));
        return mValue.toObject();
    }

private:
    QJsonValue mValue;
    QString mWhere;
};

// For example ("sample.authors", 3) gives "sample.authors[3]".
QString itemPath(const QString &list, qsizetype index)
{
    return QStringLiteral("%1[%2]").arg(list).arg(index);
}

// Serves list elements and theme values, which have no key of their own and so cannot go through
// Field.
QJsonObject objectItem(const QJsonValue &item, const QString &where)
{
    if (!item.isObject())
        broken(where, QStringLiteral("is not an object"));
    return item.toObject();
}

// Each of the eleven keys must be present and whole; the lambda gives each one a path under the
// theme's own path.
Theme readTheme(const QJsonObject &object, const QString &where)
{
    const auto number = [&](const char *key) { return int(Field(object, where, key).integer()); };
    // Braced initialisers evaluate in order, so a message names the first bad hue.
    return Theme { number("sky"), number("brick"), number("stone"), number("earth"),
        number("grass"), number("fluid"), number("wood"), number("metal"), number("accent"),
        number("saturation"), number("value") };
}

// "themes" is an object keyed by theme name, and each value's path is "sample.themes.<name>". The
// resulting hash is what readTileset resolves a tileset's theme text against.
QHash<QString, Theme> readThemes(const QJsonObject &root)
{
    const Field themesField(root, QStringLiteral("sample"), "themes");
    const QJsonObject themes = themesField.object();
    QHash<QString, Theme> result;
    for (auto it = themes.begin(); it != themes.end(); ++it) {
        const QString where = themesField.where() + QLatin1Char('.') + it.key();
        result.insert(it.key(), readTheme(objectItem(it.value(), where), where));
    }
    return result;
}

// Exactly three spellings are accepted, and any other text is quoted back in the message. "null"
// here is a JSON text; an actual JSON null fails text() first.
MaskEnding readEnding(const Field &field)
{
    const QString ending = field.text();
    if (ending == QLatin1String("crlf"))
        return MaskEnding::CrLf;
    if (ending == QLatin1String("bare"))
        return MaskEnding::Bare;
    if (ending == QLatin1String("null"))
        return MaskEnding::Null;
    broken(field.where(), QStringLiteral("is \"%1\", not crlf, bare or null").arg(ending));
}

// Each element must be a two-element array of texts, read as (name, path) in that order; anything
// else throws with the element's path, such as "sample.tilesets[1].screens[0]".
std::vector<SampleScreen> readScreens(const Field &field)
{
    std::vector<SampleScreen> screens;
    const QJsonArray list = field.array();
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QString where = itemPath(field.where(), i);
        const QJsonArray pair = list.at(i).toArray();
        if (!list.at(i).isArray() || pair.size() != 2 || !pair.at(0).isString()
            || !pair.at(1).isString())
            broken(where, QStringLiteral("is not a [name, path] pair of texts"));
        screens.push_back(
            { pair.at(0).toString().toStdString(), pair.at(1).toString().toStdString() });
    }
    return screens;
}

// Fields are read one after another in this order, so the message names the first bad one. The
// theme is found by name in the hash built beforehand and copied into the tileset.
SampleTileset readTileset(
    const QJsonObject &object, const QString &where, const QHash<QString, Theme> &themes)
{
    SampleTileset tileset;
    tileset.uid = Field(object, where, "uid").integer();
    tileset.authorUid = Field(object, where, "author").integer();
    tileset.name = Field(object, where, "name").text().toStdString();
    tileset.filename = Field(object, where, "filename").text().toStdString();
    tileset.design = int(Field(object, where, "design").integer());
    const Field themeField(object, where, "theme");
    const auto theme = themes.constFind(themeField.text());
    if (theme == themes.constEnd())
        broken(themeField.where(),
            QStringLiteral("names the theme \"%1\", which \"themes\" lacks")
                .arg(themeField.text()));
    tileset.theme = *theme;
    tileset.ending = readEnding(Field(object, where, "masksum"));
    tileset.screens = readScreens(Field(object, where, "screens"));
    return tileset;
}

} // namespace

// Steps run in order: parse, require an object root, read themes, then authors, then tilesets.
// Everything goes into a local SampleContent, and any throw leaves the caller with nothing.
SampleContent parseSampleContent(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        broken(QStringLiteral("the document"),
            QStringLiteral("is not JSON (%1 at byte %2)")
                .arg(error.errorString())
                .arg(error.offset));
    if (!document.isObject())
        broken(QStringLiteral("the document"), QStringLiteral("is not an object"));
    const QJsonObject root = document.object();

    SampleContent content;
    // Themes come first because readTileset resolves each tileset's "theme" text through this
    // hash.
    const QHash<QString, Theme> themes = readThemes(root);

    const Field authors(root, QStringLiteral("sample"), "authors");
    const QJsonArray authorList = authors.array();
    for (qsizetype i = 0; i < authorList.size(); ++i) {
        const QString where = itemPath(authors.where(), i);
        const QJsonObject author = objectItem(authorList.at(i), where);
        content.authors.push_back({ Field(author, where, "uid").integer(),
            Field(author, where, "name").text().toStdString() });
    }

    const Field tilesets(root, QStringLiteral("sample"), "tilesets");
    const QJsonArray tilesetList = tilesets.array();
    for (qsizetype i = 0; i < tilesetList.size(); ++i) {
        const QString where = itemPath(tilesets.where(), i);
        content.tilesets.push_back(
            readTileset(objectItem(tilesetList.at(i), where), where, themes));
    }
    return content;
}

SampleContent builtInSampleContent()
{
    QFile file(kResourcePath);
    // A missing resource means the generator was built without it: no catalogue can be right.
    if (!file.open(QIODevice::ReadOnly))
        throw support::Error(
            QStringLiteral("the sample catalogue's rows are missing: cannot open %1: %2")
                .arg(kResourcePath, file.errorString()));
    return parseSampleContent(file.readAll());
}

} // namespace catgen
