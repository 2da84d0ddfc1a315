/*
 * Checks that a size-limited read returns the whole content of a regular file and an empty result
 * for anything else. A temporary folder is filled with one entry of each kind, and a table then
 * pairs names and limits with the expected outcome.
 */
#include "core/model/FileReading.hpp"

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tallyglass {
namespace {

// Owns a temporary directory for the length of a test. Copying is disabled because the first copy
// destroyed would delete the directory under the other.
class Folder {
public:
    Folder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "file-reading-XXXXXX").string();
        // mkdtemp fills in the X characters in place, so it needs the string's own writable
        // buffer.
        m_path = ::mkdtemp(pattern.data()) != nullptr ? pattern : std::string{};
    }
    ~Folder()
    {
        std::error_code ignored;
        // The overload taking an error code keeps a failed removal from throwing out of the
        // destructor.
        std::filesystem::remove_all(m_path, ignored);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    [[nodiscard]] std::string file(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

void write(const std::string& path, const std::string& bytes)
{
    // The temporary stream closes at the end of the statement, so the bytes are written out before
    // a test reads them.
    std::ofstream{path, std::ios::binary} << bytes;
}

TEST(FileReading, ASmallRegularFileIsReadWholeAndAnythingElseIsNot)
{
    const Folder folder;
    const std::string text = "{\"a\": 1}\n";
    write(folder.file("small.json"), text);
    write(folder.file("empty.json"), "");
    std::filesystem::create_directory(folder.file("folder"));
    // Asserted because a FIFO that was not created would satisfy its row as a missing file.
    ASSERT_EQ(::mkfifo(folder.file("fifo").c_str(), 0600), 0);
    // Gigabytes on paper and none on disk: refused by its size, unread.
    write(folder.file("sparse.json"), "");
    ASSERT_EQ(::truncate(folder.file("sparse.json").c_str(), off_t{4} << 30), 0);

    struct Case {
        const char* name;
        std::size_t maxBytes;
        std::optional<std::string> expected;
    };
    // The limit is inclusive: the text has 9 bytes, so 9 reads it and 8 does not. An empty file
    // yields an empty string, distinct from no result.
    const Case cases[] = {
        {"small.json", 1024, text},
        {"small.json", text.size(), text},
        {"small.json", text.size() - 1, std::nullopt},
        {"empty.json", 16, std::string{}},
        {"missing.json", 1024, std::nullopt},
        {"folder", 1024, std::nullopt},
        // Opening a FIFO nobody writes to must not wait for a writer.
        {"fifo", 1024, std::nullopt},
        {"sparse.json", std::size_t{1} << 20, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string{c.name} + " within " + std::to_string(c.maxBytes));
        EXPECT_EQ(readSmallRegularFile(folder.file(c.name), c.maxBytes), c.expected);
    }
}

}  // namespace
}  // namespace tallyglass
