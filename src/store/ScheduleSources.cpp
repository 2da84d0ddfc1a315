#include "store/ScheduleSources.hpp"

namespace tallyglass {

Instant systemNow()
{
    return std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now());
}

TimerTickSource::TimerTickSource(std::chrono::milliseconds interval, QObject* parent) : EventSource(parent)
{
    // A coarse timer lets the system batch wake-ups; a few seconds' slack on a
    // 30-second tick changes nothing for a refresh that is due in minutes.
    m_timer.setTimerType(Qt::CoarseTimer);
    m_timer.setInterval(interval);
    connect(&m_timer, &QTimer::timeout, this, &EventSource::fired);
}

void TimerTickSource::start()
{
    if (!m_timer.isActive()) {
        m_timer.start();
    }
}

void TimerTickSource::stop()
{
    m_timer.stop();
}

}  // namespace tallyglass
