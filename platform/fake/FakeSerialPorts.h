#pragma once

#include "platform/LineAddress.h"
#include "platform/SerialDevice.h"
#include "platform/fake/FakeSerialLine.h"

#include <map>
#include <memory>
#include <string>

// In-memory serial ports for tests: lines by device path, and port numbers
// named like the real ones (COMn is /dev/ttyS<n-1> unless pointed elsewhere).
class FakeSerialPorts final : public ISerialPorts {
public:
    std::unique_ptr<ISerialDevice> CreateDevice() override;
    std::string DevicePath(int portNumber) const override;
    void SetPathForThisRun(int portNumber, const std::string& path) override;
    // A socket:// or rfc2217:// address opens in the background, as a real
    // network line does; its line is the one added at that address.
    bool OpensSlowly(const std::string& path) const override;

    // Makes the line at `path` exist (or returns the one there).
    FakeSerialLine& AddLine(const std::string& path);
    // The line behind port n, made if missing.
    FakeSerialLine& Port(int portNumber) { return AddLine(DevicePath(portNumber)); }
    void SetPath(int portNumber, const std::string& path) { paths_[portNumber] = path; }
    FakeSerialLine* Find(const std::string& path) const;
    int CreatedCount() const { return created_; }

private:
    std::map<std::string, std::unique_ptr<FakeSerialLine>> lines_;
    std::map<int, std::string> paths_;
    std::map<int, std::string> runPaths_;
    int created_ = 0;
};
