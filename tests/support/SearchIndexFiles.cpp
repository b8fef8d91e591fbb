/*
 * makeDocument writes a catalog XML of one course and one lesson, build feeds such a document to
 * SearchDatabaseBuilder, and query reads the resulting SQLite file back as text rows.
 */
#include "support/SearchIndexFiles.h"

#include "engine/SearchDatabaseBuilder.h"

#include <sqlite3.h>

namespace SearchIndexFiles
{
juce::String makeDocument(const std::vector<Transcript>& chapters)
{
    juce::XmlElement root("catalog");
    auto* lesson = root.createNewChildElement("course")->createNewChildElement("lesson");

    // Each pair becomes a chapter element with the movie id as its id attribute and the text in a
    // child element, in the given order.
    for (const auto& [movieId, text] : chapters)
    {
        auto* chapter = lesson->createNewChildElement("chapter");
        chapter->setAttribute("id", movieId);
        chapter->createNewChildElement("text")->addTextElement(text);
    }

    return root.toString();
}

bool build(const juce::File& file, const juce::String& document)
{
    const auto root = juce::parseXML(document);

    if (root == nullptr)
        return false;

    // Any earlier file is removed so the builder starts from an empty database.
    file.deleteFile();
    SearchDatabaseBuilder builder(file, nullptr);
    return builder.build(*root);
}

juce::StringArray query(const juce::File& file, const juce::String& sql)
{
    juce::StringArray rows;
    sqlite3* database = nullptr;

    if (sqlite3_open_v2(file.getFullPathName().toRawUTF8(), &database, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK)
    {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(database, sql.toRawUTF8(), -1, &statement, nullptr);

        // A failed prepare leaves the statement null, so the loop is skipped and no rows are
        // returned.
        while (statement != nullptr && sqlite3_step(statement) == SQLITE_ROW)
        {
            juce::StringArray columns;

            for (int c = 0; c < sqlite3_column_count(statement); ++c)
            {
                const auto* text = (const char*)sqlite3_column_text(statement, c);
                // SQL NULL is written as the text NULL: a row of 7, NULL and "x" reads "7|NULL|x".
                columns.add(text != nullptr ? juce::String::fromUTF8(text) : "NULL");
            }

            rows.add(columns.joinIntoString("|"));
        }

        sqlite3_finalize(statement);
    }

    // Closed in every case, since sqlite3_open_v2 may hand back a handle even when opening fails.
    sqlite3_close(database);
    return rows;
}
} // namespace SearchIndexFiles
