/*
 * Program entry: passes the command-line arguments to the application's run function and returns
 * its exit status.
 */
#include "app/app.hpp"

int main(int argc, char** argv) {
    return zintavel::gtk::run(argc, argv);
}
