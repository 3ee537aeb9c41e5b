/*
 * Process entry point; the exit status is whatever cli::run returns.
 */
#include "app.hpp"

int main(int argc, char** argv) {
    return zintavel::cli::run(argc, argv);
}
