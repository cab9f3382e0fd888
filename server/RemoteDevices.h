#pragma once

#include "platform/SettingsStore.h"

#include <string>
#include <vector>

// The devices paired with the remote, kept in the settings store: for each
// the hash of its token (never the token itself), its name, when it was
// paired and when it was last used.
class CRemoteDevices {
public:
    struct Device {
        std::string hash;
        std::string name;
        std::string created;
        std::string lastUse;
    };

    explicit CRemoteDevices(ISettingsStore& settings);

    const std::vector<Device>& List() const { return devices_; }
    // Pairs a device: its fresh token, 256 random bits in hexadecimal.
    std::string Add(const std::string& name);
    // The device holding `token`; -1 when none does.
    int Find(const std::string& token) const;
    // The device was used now; kept at the next Flush.
    void Touch(int index);
    void Revoke(int index);
    void Flush();

    static std::string Hash(const std::string& token);
    static std::string Now();

private:
    void Write();

    ISettingsStore& settings_;
    std::vector<Device> devices_;
    bool touched_ = false;
};
