#pragma once

#include "platform/RemoteAccess.h"
#include "platform/SettingsStore.h"
#include "platform/Timers.h"
#include "server/RemoteServer.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

class CSystemSession;

// The editor's remote: its server, and its settings kept in the settings
// store (section Remote). Off until the user turns it on.
class CRemoteAccess final : public IRemoteAccess {
public:
    CRemoteAccess(CSystemSession& session, ITimerService& timers, ISettingsStore& settings);
    ~CRemoteAccess() override;
    CRemoteAccess(const CRemoteAccess&) = delete;
    CRemoteAccess& operator=(const CRemoteAccess&) = delete;

    // While `busy` says so, the pages' requests wait, as the socket's do.
    void SetBusy(std::function<bool()> busy) { server_.SetBusy(std::move(busy)); }
    CRemoteServer& Server() { return server_; }

    RemoteAccessSettings Settings() const override { return settings_; }
    bool Apply(const RemoteAccessSettings& settings, std::string& problem) override;
    std::string Problem() const override { return problem_; }
    std::string PairingUrl() const override { return server_.PairingUrl(); }
    std::vector<RemoteDeviceRow> Devices() const override;
    void Revoke(int index) override { server_.Revoke(index); }
    int ConnectedCount() const override { return server_.ConnectedCount(); }
    std::vector<RemoteAddressChoice> Addresses() const override;
    int AddListener(std::function<void()> changed) override;
    void RemoveListener(int handle) override { listeners_.erase(handle); }

private:
    void Serve();
    void Tell();

    ISettingsStore& store_;
    CRemoteServer server_;
    RemoteAccessSettings settings_;
    std::string problem_;
    std::map<int, std::function<void()>> listeners_;
    int next_ = 1;
};
