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

signals:
    void terminationRequested(int signalNumber);

private:
    void drain();

    QSocketNotifier* m_notifier = nullptr;
};

}  // namespace tallyglass
