#pragma once

#include <functional>

namespace vexo {

// Where HTTP answers report that the gateway is reachable. The connectivity monitor installs its
// callback; without one the reports go nowhere. One per engine instance.
class NetworkReachability
{
public:
    using Listener = std::function<void()>;

    void setHttpSuccessListener(Listener listener) { m_listener = std::move(listener); }
    [[nodiscard]] bool hasHttpSuccessListener() const { return bool(m_listener); }
    void clearHttpSuccessListener() { m_listener = nullptr; }
    void reportHttpSuccessEvidence() const
    {
        if (m_listener)
            m_listener();
    }

private:
    Listener m_listener;
};

} // namespace vexo
