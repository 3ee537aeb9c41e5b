/*
 * Tests the storage helpers. They cover how the config directory is found from XDG_CONFIG_HOME,
 * HOME, the user database and TMPDIR, and the temporary name atomic writes use. They also check
 * that atomic_write replaces a target without leaving files behind and keeps the old content when
 * it fails, and which error codes read_file and read_file_head return. EnvGuard changes
 * environment variables within one test scope and puts them back when it is destroyed.
 * make_temp_dir gives a test a fresh directory, which the test removes at its end.
 */
#include "storage/atomic_write.hpp"
#include "storage/config_dir.hpp"
#include "storage/file_io.hpp"
#include "storage/pending_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace zintavel {
namespace {

namespace fs = std::filesystem;

// Sets or unsets environment variables for one test and restores them.
class EnvGuard {
  public:
    // Records the current value before changing the variable; a null value unsets it.
    void set(const char* name, const char* value) {
        save(name);
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~EnvGuard() {
        // A name that had no value before is unset again, and any other name gets its saved value
        // back.
        for (auto& [name, old] : saved_) {
            if (old)
                ::setenv(name.c_str(), old->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }

  private:
    void save(const char* name) {
        const char* v = std::getenv(name);
        saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
    }
    // Each name is paired with its earlier value, or with nullopt if it was unset.
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

fs::path make_temp_dir() {
    // mkdtemp replaces the trailing XXXXXX in place and creates the directory, so the template has
    // to be a writable buffer.
    std::string tmpl = (fs::temp_directory_path() / "zintavel-test-XXXXXX").string();
    return fs::path(::mkdtemp(tmpl.data()));
}

TEST(ConfigDir, FallBackChain) {
    struct Case {
        const char* xdg;
        const char* home;
        const char* tmpdir;
        std::string want;
    };
    // A relative or empty XDG_CONFIG_HOME is ignored in favour of HOME/.config; an absolute one
    // has zintavel appended directly.
    const Case cases[] = {
        {"/x/cfg", "/home/u", nullptr, "/x/cfg/zintavel"},
        {"relative/cfg", "/home/u", nullptr, "/home/u/.config/zintavel"},
        {nullptr, "/home/u", nullptr, "/home/u/.config/zintavel"},
        {"", "/home/u", nullptr, "/home/u/.config/zintavel"},
    };
    for (const auto& c : cases) {
        EnvGuard env;
        env.set("XDG_CONFIG_HOME", c.xdg);
        env.set("HOME", c.home);
        env.set("TMPDIR", c.tmpdir);
        EXPECT_EQ(storage::default_config_dir(), fs::path(c.want)) << c.want;
    }
}

TEST(ConfigDir, EmptyHomeFallsThroughToUserDatabase) {
    EnvGuard env;
    env.set("XDG_CONFIG_HOME", nullptr);
    env.set("HOME", "");
    // An empty HOME is not joined as it is: the path still ends in .config/zintavel, but not at
    // the root of the file system.
    const fs::path dir = storage::default_config_dir();
    EXPECT_EQ(dir.filename(), "zintavel");
    EXPECT_NE(dir, fs::path("/.config/zintavel"));
    EXPECT_EQ(dir.parent_path().filename(), ".config");
}

TEST(AtomicWrite, TempNameRule) {
    struct Case {
        const char* target;
        const char* want;
    };
    // The last extension is replaced by .tmp and the directory part is dropped; a name with no
    // extension, including a dotfile, gets .tmp appended.
    const Case cases[] = {
        {"config.json", "config.tmp"},
        {"dir/session.json", "session.tmp"},
        {"Blog Photos.json", "Blog Photos.tmp"},
        {"Blog Photos.zintavel-preset", "Blog Photos.tmp"},
        {"a.b.json", "a.b.tmp"},
        {".hidden", ".hidden.tmp"},
        {"notes", "notes.tmp"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(storage::temp_file_name(c.target), c.want);
}

TEST(AtomicWrite, ReplacesTargetAndLeavesNothingBehind) {
    const fs::path dir = make_temp_dir();
    const fs::path target = dir / "config.json";
    // A foreign file named like the classic temporary file must survive.
    { std::ofstream(dir / "config.tmp") << "unrelated"; }
    // atomic_write returns an error code, so ASSERT_FALSE means the write succeeded.
    ASSERT_FALSE(storage::atomic_write(target, "first"));
    ASSERT_FALSE(storage::atomic_write(target, "second"));
    EXPECT_EQ(storage::read_file(target).value(), "second");
    EXPECT_EQ(storage::read_file(dir / "config.tmp").value(), "unrelated");
    size_t count = 0;
    for (auto& e : fs::directory_iterator(dir))
        (void)e, ++count;
    // Only config.json and the foreign config.tmp remain, so the writes left no temporary file
    // behind and did not use or remove the foreign one.
    EXPECT_EQ(count, 2u);
    fs::remove_all(dir);
}

TEST(AtomicWrite, FailureKeepsOldContent) {
    // Root ignores folder permissions, so the failure cannot be forced when running as root.
    if (::geteuid() == 0) GTEST_SKIP() << "root ignores folder permissions";
    const fs::path dir = make_temp_dir();
    const fs::path target = dir / "config.json";
    ASSERT_FALSE(storage::atomic_write(target, "old"));
    ::chmod(dir.c_str(), 0555);
    EXPECT_TRUE(storage::atomic_write(target, "new"));
    ::chmod(dir.c_str(), 0755);
    EXPECT_EQ(storage::read_file(target).value(), "old");
    fs::remove_all(dir);
}

TEST(AtomicWrite, MissingFolderIsAnError) {
    auto ec = storage::atomic_write("/nonexistent-zintavel/x/config.json", "x");
    // The missing parent directory makes the write fail with ENOENT.
    EXPECT_EQ(ec.value(), ENOENT);
}

TEST(ReadFile, ReportsFolderAndMissingFile) {
    const fs::path dir = make_temp_dir();
    EXPECT_EQ(storage::read_file(dir).error().value(), EISDIR);
    EXPECT_EQ(storage::read_file(dir / "missing").error().value(), ENOENT);
    fs::remove_all(dir);
}

TEST(ReadFileHead, TakesAtMostTheLimitFromTheStart) {
    const fs::path dir = make_temp_dir();
    const std::string content = "0123456789abcdef";
    ASSERT_FALSE(storage::atomic_write(dir / "f", content));
    struct Case {
        size_t limit;
        size_t want;
    };
    // The limits are zero, a point in the middle, exactly the file size and past the end; past the
    // end gives the whole 16 bytes.
    for (const Case c : {Case{0, 0}, Case{5, 5}, Case{16, 16}, Case{1000, 16}}) {
        const auto head = storage::read_file_head(dir / "f", c.limit);
        ASSERT_TRUE(head) << c.limit;
        EXPECT_EQ(*head, content.substr(0, c.want)) << c.limit;
    }
    EXPECT_EQ(storage::read_file_head(dir, 4).error().value(), EISDIR);
    EXPECT_EQ(storage::read_file_head(dir / "missing", 4).error().value(), ENOENT);
    fs::remove_all(dir);
}

TEST(ConfigDir, TempFallbackIsPrivate) {
    const fs::path tmp = make_temp_dir();
    EnvGuard env;
    env.set("XDG_CONFIG_HOME", nullptr);
    env.set("HOME", "");
    env.set("TMPDIR", tmp.c_str());
    const fs::path dir = storage::default_config_dir();
    // The TMPDIR fallback is reached only when the user database also gives no home folder, so the
    // test skips otherwise.
    if (dir != tmp / "zintavel") GTEST_SKIP() << "the user database names a home folder";
    ASSERT_TRUE(storage::ensure_dir(dir / "presets"));
    struct stat st;
    ASSERT_EQ(::stat(dir.c_str(), &st), 0);
    // Creating presets also creates the zintavel directory, which the test expects to be private
    // to its owner, with mode 0700.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    fs::remove_all(tmp);
}

}  // namespace
}  // namespace zintavel
