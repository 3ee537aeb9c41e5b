// Downloads of dropped image addresses against a small HTTP server on
// 127.0.0.1 started here: a good file, the size cap, an empty body, a name
// that is not an image, a stalled server, and two same-named files.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "intake/download.hpp"
#include "state/intake/image_intake.hpp"

namespace zintavel::gtk {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kServer = R"PY(
import http.server, os, sys, time
class H(http.server.BaseHTTPRequestHandler):
    def log_message(self, *a): pass
    def do_GET(self):
        p = self.path.split('?')[0]
        if p == '/stall.png':
            self.send_response(200); self.send_header('Content-Length', '100'); self.end_headers()
            self.wfile.write(b'x'); self.wfile.flush(); time.sleep(30); return
        if p == '/missing.png':
            self.send_error(404); return
        body = {'/big.png': b'b' * 5000, '/empty.png': b'', '/page.html': b'<html>'}.get(p)
        if body is None: body = ('image at ' + p).encode()
        self.send_response(200); self.send_header('Content-Length', str(len(body))); self.end_headers()
        self.wfile.write(body)
s = http.server.ThreadingHTTPServer(('127.0.0.1', 0), H)
s.daemon_threads = True
print(os.getpid(), s.server_address[1], flush=True)
s.serve_forever()
)PY";

class ImageDownload : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string templ = (fs::temp_directory_path() / "download-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        dir_ = templ;
        // The temporary stream closes at the end of this statement, so the script is fully on disk
        // before python3 reads it.
        std::ofstream(dir_ / "server.py") << kServer;
        // "exec" makes the shell become python3, so the pid the script prints is the popen child
        // that TearDown kills.
        server_ = popen(("exec python3 " + (dir_ / "server.py").string()).c_str(), "r");
        ASSERT_NE(server_, nullptr);
        // This blocks until the server has printed its line, which comes after it binds, so the
        // port is listening before any test runs.
        ASSERT_EQ(fscanf(server_, "%d %d", &pid_, &port_), 2);
        fs::create_directory(dir_ / "out");
    }
    void TearDown() override {
        // serve_forever never returns on its own and pclose waits for the child to exit, so the
        // kill must come first or TearDown would hang.
        if (pid_ > 0) kill(pid_, SIGKILL);
        if (server_) pclose(server_);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    size_t files_in_out() const {
        return static_cast<size_t>(std::distance(fs::directory_iterator(dir_ / "out"), {}));
    }
    fs::path dir_;
    FILE* server_ = nullptr;
    int pid_ = 0, port_ = 0;
};

// Both addresses end in same.png and the first carries a query. The saved name is expected to drop
// the query, and the second file is expected at a different path, not overwriting the first; each
// body proves which request it came from.
TEST_F(ImageDownload, SavesGoodFilesAndKeepsSameNamedOnes) {
    const auto first = download_image(url("/one/same.png?w=200"), dir_ / "out");
    const auto second = download_image(url("/two/same.png"), dir_ / "out");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->filename(), "same.png");
    EXPECT_NE(*first, *second);
    std::ifstream a(*first), b(*second);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(a), {}), "image at /one/same.png");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(b), {}), "image at /two/same.png");
}

// A 1000-byte cap and a 1 s idle limit. /stall.png sleeps 30 s, so only the idle limit can end it
// within the 10 s bound.
TEST_F(ImageDownload, FailuresLeaveNoFile) {
    DownloadLimits small;
    small.max_bytes = 1000;
    small.idle_timeout = 1s;
    const struct {
        const char* path;
        const char* why;
    } cases[] = {
        {"/big.png", "over the size cap"},
        {"/empty.png", "empty body"},
        {"/page.html?x.png?", "not an image name"},
        {"/missing.png", "error status"},
        {"/stall.png", "server stalls"},
    };
    for (const auto& c : cases) {
        const auto started = std::chrono::steady_clock::now();
        EXPECT_FALSE(download_image(url(c.path), dir_ / "out", small)) << c.why;
        EXPECT_LT(std::chrono::steady_clock::now() - started, 10s) << c.why;
    }
    // No case may leave even a partial file in the output directory.
    EXPECT_EQ(files_in_out(), 0u);
    // Within the cap the same body is taken.
    small.max_bytes = 5000;
    // A cap of 5000 equals the 5000-byte body exactly, so a body at the cap is accepted.
    EXPECT_TRUE(download_image(url("/big.png"), dir_ / "out", small));
}

}  // namespace
}  // namespace zintavel::gtk
