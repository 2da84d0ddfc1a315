/*
 * Carries SIGTERM and SIGINT from the signal handler to the Qt event loop through a pipe. The
 * handler writes the signal number as one byte, the notifier wakes the loop, and drain() turns
 * each byte into terminationRequested. The pipe and the immediate-stop flag are process-wide,
 * since a signal handler has no object to work on.
 */
#include "app/shell/TerminationSignals.hpp"

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>

namespace tallyglass {

namespace {

// The handler may only write to the pipe, or end the process: everything
// else waits for the loop.
int pipeEnds[2] = {-1, -1};
volatile std::sig_atomic_t stopsAtOnce = 0;

extern "C" void onTerminationSignal(int signalNumber)
{
    if (stopsAtOnce != 0) {
        ::_exit(0);
    }
    // The handler may interrupt code between a failed call and its look at errno.
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const auto written = ::write(pipeEnds[1], &byte, 1);
    errno = saved;
}

}  // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent)
{
    // An open read end means that another instance holds the pipe. O_NONBLOCK lets drain() stop at
    // an empty pipe and keeps the handler from hanging on a full one.
    if (pipeEnds[0] >= 0 || ::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    if (::sigaction(SIGTERM, &action, nullptr) != 0 || ::sigaction(SIGINT, &action, nullptr) != 0) {
        return;
    }
    m_notifier = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::drain);
}

TerminationSignals::~TerminationSignals()
{
    if (!m_notifier) {
        return;
    }
    struct sigaction action {};
    // Default handling returns before the pipe closes, so that a later signal does not write to a
    // closed descriptor.
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    delete m_notifier;
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    pipeEnds[0] = pipeEnds[1] = -1;
}

TerminationSignals::ImmediateStop::ImmediateStop()
{
    stopsAtOnce = 1;
}

TerminationSignals::ImmediateStop::~ImmediateStop()
{
    stopsAtOnce = 0;
}

void TerminationSignals::drain()
{
    unsigned char byte = 0;
    while (::read(pipeEnds[0], &byte, 1) == 1) {
        emit terminationRequested(byte);
    }
}

}  // namespace tallyglass
