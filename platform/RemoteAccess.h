#pragma once

#include <functional>
#include <string>
#include <vector>

// The remote for a browser as the Remote Access dialog and the window see
// it: its settings, the pairing address, the paired devices and the pages
// connected. Everything is called and told on the window thread.
struct RemoteAccessSettings {
    static constexpr int kDefaultPort = 8370;
    bool on = false;
    // This machine only unless the user names another address.
    std::string address = "127.0.0.1";
    int port = kDefaultPort;
    // HTTPS when both are named (PEM files).
    std::string certificateFile;
    std::string keyFile;
};

struct RemoteDeviceRow {
    std::string name;
    std::string created;
    std::string lastUse;
};

struct RemoteAddressChoice {
    std::string address;
    std::string label;
};

class IRemoteAccess {
public:
    virtual ~IRemoteAccess() = default;
    virtual RemoteAccessSettings Settings() const = 0;
    // Keeps the settings and serves (or stops) as they say; false, with
    // `problem` saying why, when it cannot listen so.
    virtual bool Apply(const RemoteAccessSettings& settings, std::string& problem) = 0;
    // Why the remote is not serving though it is on; empty otherwise.
    virtual std::string Problem() const = 0;
    // http://ADDR:PORT/pair?code=CODE; empty while it does not serve.
    virtual std::string PairingUrl() const = 0;
    virtual std::vector<RemoteDeviceRow> Devices() const = 0;
    virtual void Revoke(int index) = 0;
    virtual int ConnectedCount() const = 0;
    // The addresses it may listen on: this machine only, each network's, all.
    virtual std::vector<RemoteAddressChoice> Addresses() const = 0;
    // `changed` is told when the pages, the devices or the code change,
    // until it is removed by the handle returned.
    virtual int AddListener(std::function<void()> changed) = 0;
    virtual void RemoveListener(int handle) = 0;
};
