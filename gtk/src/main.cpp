#include <cstdio>
#include <cstdlib>

#include "app/app.hpp"
#include "engine/executor.hpp"

int main(int argc, char** argv) {
    const int status = zintavel::gtk::run(argc, argv);
    // A batch cancelled by closing the window may leave encoders of
    // abandoned images running: they are not waited for.
    if (zintavel::PipelineExecutor::workers_alive() > 0) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}
