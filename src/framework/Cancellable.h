#pragma once

namespace orvex {

// Work a manager started and may stop before it finishes (an HTTP request, for one). The
// manager base keeps these handles without knowing what is behind them; the layer that made
// the work decides what stopping means, so the framework needs nothing from the layers above.
class ICancellable {
public:
    virtual ~ICancellable() = default;
    // Stops the work if it is still pending; harmless once it has finished or was stopped.
    virtual void Cancel() = 0;
};

} // namespace orvex
