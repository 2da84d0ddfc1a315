#include "app/shell/ProcessSignals.hpp"

#include <csignal>

namespace tallyglass {

namespace {

extern "C" void onFileSizeSignal(int /*signalNumber*/) {}

}  // namespace

void setUpProcessSignals()
{
    // Caught rather than ignored: an ignored signal stays ignored in the
    // commands the program starts, a caught one is back to its default there.
    struct sigaction action {};
    action.sa_handler = onFileSizeSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGXFSZ, &action, nullptr);
}

}  // namespace tallyglass
