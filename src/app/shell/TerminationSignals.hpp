#pragma once

#include <QObject>

class QSocketNotifier;

namespace tallyglass {

// Turns SIGTERM and SIGINT into a signal on the main thread's event loop, so
// that a stop from the session or a terminal runs the same orderly shutdown as
// quitting from the panel. One per process.
class TerminationSignals : public QObject {
    Q_OBJECT

public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    // False when the pipe or the handlers could not be installed.
    [[nodiscard]] bool isInstalled() const { return m_notifier != nullptr; }

    // While one lives, a stop signal ends the process at once, with exit
    // status 0, rather than waiting for the loop: for start-up work that keeps
    // the loop from running for a while and that nothing needs to see finished
    // (reading the state file). Not nested.
    class ImmediateStop {
    public:
        ImmediateStop();
        ~ImmediateStop();
        ImmediateStop(const ImmediateStop&) = delete;
        ImmediateStop& operator=(const ImmediateStop&) = delete;
    };

signals:
    void terminationRequested(int signalNumber);

private:
    void drain();

    QSocketNotifier* m_notifier = nullptr;
};

}  // namespace tallyglass
