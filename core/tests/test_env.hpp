// Test fixtures shared by the store tests: a private configuration
// directory through XDG_CONFIG_HOME, restored afterwards; whole-file
// writes and reads for fixtures.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace zintavel::testing {

// A test that writes and reads whole files of its own.
class FileTest : public ::testing::Test {
  protected:
    static void write(const std::filesystem::path& path, const std::string& text) {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    static std::string read(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

class ConfigHome : public FileTest {
  protected:
    void SetUp() override {
        const char* old = std::getenv("XDG_CONFIG_HOME");
        if (old) old_ = old;
        std::string tmpl =
            (std::filesystem::temp_directory_path() / "zintavel-records-XXXXXX").string();
        root_ = ::mkdtemp(tmpl.data());
        ::setenv("XDG_CONFIG_HOME", root_.c_str(), 1);
    }
    void TearDown() override {
        if (old_)
            ::setenv("XDG_CONFIG_HOME", old_->c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
        std::error_code ec;
        std::filesystem::permissions(root_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(root_, ec);
    }

    // The configuration directory of the stores.
    std::filesystem::path dir() const { return root_ / "zintavel"; }

    std::filesystem::path root_;

  private:
    std::optional<std::string> old_;
};

// A pretty JSON text on one line: each line break and the indentation after
// it removed, so tables can spell expected output compactly.
inline std::string compact(const std::string& pretty) {
    std::string out;
    for (size_t i = 0; i < pretty.size(); ++i) {
        if (pretty[i] == '\n') {
            while (i + 1 < pretty.size() && pretty[i + 1] == ' ')
                ++i;
            continue;
        }
        out += pretty[i];
    }
    return out;
}

}  // namespace zintavel::testing
