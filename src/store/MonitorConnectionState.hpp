#pragma once

namespace tallyglass {

// The overall state the tray label, the panel and the sidebar show.
enum class MonitorConnectionState {
    setupNeeded,  // nothing to monitor yet
    refreshing,   // a refresh is running
    connected,    // fresh data without errors
    partialData,  // the last refresh left an error or partial data
    stale,        // no reading yet, or the latest is too old
    offline,      // the last OpenRouter refresh failed
};

}  // namespace tallyglass
