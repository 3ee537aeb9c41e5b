// Test fixture of the file-manager integration: a private temporary root
// with an environment whose variables, program path and presets folder the
// test sets.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "desktop/fm_integration.hpp"
#include "test_env.hpp"

namespace zintavel::testing {

// Fixture that gives each test a fresh temporary root with home, config, presets and program
// settings that the test controls instead of the real environment.
class FmRoot : public FileTest {
  protected:
    void SetUp() override {
        std::string tmpl = (std::filesystem::temp_directory_path() / "zintavel-fm-XXXXXX").string();
        // mkdtemp fills in the six X's of the mutable buffer in place and creates that directory,
        // so each test gets a root no other run shares.
        root_ = ::mkdtemp(tmpl.data());
        // HOME and XDG_CONFIG_DIRS point inside the root, so anything resolved through them stays
        // under it.
        vars_["HOME"] = (root_ / "home").string();
        vars_["XDG_CONFIG_DIRS"] = (root_ / "etc").string();
    }
    void TearDown() override {
        std::error_code ec;
        // The error_code overload keeps a failed cleanup from throwing out of TearDown.
        std::filesystem::remove_all(root_, ec);
    }

    FmEnvironment env() const {
        FmEnvironment e;
        // Each lambda captures a copy of its member when env() is called, so set vars_, exe_ and
        // user_home_ before calling env(); later changes are not seen by an environment already
        // returned.
        e.var = [vars = vars_](const char* name) -> std::optional<std::string> {
            auto it = vars.find(name);
            if (it == vars.end()) return std::nullopt;
            return it->second;
        };
        e.current_exe = [exe = exe_] { return exe; };
        e.user_home = [home = user_home_] { return home; };
        e.presets_dir = [dir = root_ / "presets"] { return dir; };
        return e;
    }

    std::filesystem::path home() const { return root_ / "home"; }

    std::filesystem::path root_;
    std::map<std::string, std::string> vars_;
    // Both stay empty unless a test sets them, and env() then reports them as empty.
    std::optional<std::filesystem::path> exe_;
    std::optional<std::string> user_home_;
};

}  // namespace zintavel::testing
