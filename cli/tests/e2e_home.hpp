// Runs the built program in a scratch home: its own configuration, data
// (trash) and home folders, started in the folder `work`.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace zintavel::testing {

struct Ran {
    int status;
    std::string out, err;
};

inline std::string slurp(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

class ScratchHome : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string tmpl =
            (std::filesystem::temp_directory_path() / "zintavel-cmd-XXXXXX").string();
        root_ = std::filesystem::path(::mkdtemp(tmpl.data()));
        for (const char* d : {"work", "config", "data", "home"})
            std::filesystem::create_directories(root_ / d);
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }

    std::filesystem::path config_dir() const { return root_ / "config/zintavel"; }
    std::filesystem::path work() const { return root_ / "work"; }
    std::filesystem::path trash_files() const { return root_ / "data/Trash/files"; }

    // Starts the program; its streams go to files named by `tag`. With
    // `cpus`, the program sees only that many processors, so a batch has
    // fewer images running at once than it has images.
    pid_t spawn(const std::vector<std::string>& args, const std::string& tag = "run",
                int cpus = 0) {
        const std::string out = (root_ / (tag + ".out")).string();
        const std::string err = (root_ / (tag + ".err")).string();
        const std::string dir = cwd_.empty() ? work().string() : cwd_.string();
        const std::string config = "XDG_CONFIG_HOME=" + (root_ / "config").string();
        const std::string data = "XDG_DATA_HOME=" + (root_ / "data").string();
        const std::string home = "HOME=" + (root_ / "home").string();
        std::vector<char*> argv{const_cast<char*>(ZINTAVEL_BINARY)};
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (o < 0 || e < 0 || ::dup2(o, 1) < 0 || ::dup2(e, 2) < 0 || ::chdir(dir.c_str()))
                ::_exit(127);
            ::putenv(const_cast<char*>(config.c_str()));
            ::putenv(const_cast<char*>(data.c_str()));
            ::putenv(const_cast<char*>(home.c_str()));
            if (cpus > 0) limit_processors(cpus);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        return pid;
    }

    // Keeps the first `n` processors of the calling process's set.
    static void limit_processors(int n) {
        cpu_set_t set;
        if (::sched_getaffinity(0, sizeof set, &set) != 0) return;
        cpu_set_t kept;
        CPU_ZERO(&kept);
        for (int cpu = 0; cpu < CPU_SETSIZE && n > 0; ++cpu) {
            if (!CPU_ISSET(cpu, &set)) continue;
            CPU_SET(cpu, &kept);
            --n;
        }
        ::sched_setaffinity(0, sizeof kept, &kept);
    }

    Ran finish(pid_t pid, const std::string& tag = "run") {
        int raw = 0;
        ::waitpid(pid, &raw, 0);
        return Ran{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(root_ / (tag + ".out")),
                   slurp(root_ / (tag + ".err"))};
    }

    Ran run(const std::vector<std::string>& args) { return finish(spawn(args)); }

    // finish, but a program still running after `limit` is killed and
    // reported with status -2.
    Ran finish_within(pid_t pid, std::chrono::milliseconds limit, const std::string& tag = "run") {
        const auto end = std::chrono::steady_clock::now() + limit;
        int raw = 0;
        while (::waitpid(pid, &raw, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > end) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &raw, 0);
                return Ran{-2, slurp(root_ / (tag + ".out")), slurp(root_ / (tag + ".err"))};
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return Ran{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(root_ / (tag + ".out")),
                   slurp(root_ / (tag + ".err"))};
    }

    // Polls the standard output of a running program until `done` accepts it.
    template <typename Pred>
    bool wait_for_output(const std::string& tag, Pred done,
                         std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            if (done(slurp(root_ / (tag + ".out")))) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    std::filesystem::path root_;
    // The folder programs start in, when not `work`.
    std::filesystem::path cwd_;
};

inline size_t count_of(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

}  // namespace zintavel::testing
