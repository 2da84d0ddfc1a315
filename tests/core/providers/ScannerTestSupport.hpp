/*
 * Gives a test a scratch folder on disk that lives as long as its TempTree object. The constructor
 * creates it, the helpers fill it through paths relative to its root, and the destructor removes
 * the whole tree. Copying is deleted, so two objects can't both own and remove one folder.
 */
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace tallyglass::test {

// A fresh folder under the system's temporary folder, removed afterwards.
class TempTree {
public:
    TempTree()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "tallyglass-test-XXXXXX").string();
        // mkdtemp writes the chosen name over the X's in place, so pattern holds the real path
        // afterwards.
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        m_root = pattern;
    }
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;
    ~TempTree()
    {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove_all(m_root, ec);
    }

    [[nodiscard]] const std::filesystem::path& root() const { return m_root; }
    [[nodiscard]] std::filesystem::path operator/(std::string_view relative) const { return m_root / relative; }

    // Writes a file, creating its folders.
    std::filesystem::path write(std::string_view relative, std::string_view content = {}) const
    {
        const auto path = m_root / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary);
        out << content;
        return path;
    }

    std::filesystem::path folder(std::string_view relative) const
    {
        const auto path = m_root / relative;
        std::filesystem::create_directories(path);
        return path;
    }

    // An executable shell script.
    std::filesystem::path script(std::string_view relative, std::string_view body) const
    {
        const auto path = write(relative, std::string{"#!/bin/sh\n"} + std::string{body} + "\n");
        // Replaces the mode with 0700, since a file made by write() isn't executable.
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        return path;
    }

private:
    std::filesystem::path m_root;
};

}  // namespace tallyglass::test
