/*
 * Keeps the in-memory lines by path and works out which path a port number stands for. Devices
 * made here look their line up again at each Open, so a line may be added after the device was
 * created.
 */
#include "platform/fake/FakeSerialPorts.h"

#include "platform/fake/FakeSerialDevice.h"

std::unique_ptr<ISerialDevice> FakeSerialPorts::CreateDevice()
{
    ++created_;
    return std::make_unique<FakeSerialDevice>(*this);
}

std::string FakeSerialPorts::DevicePath(int portNumber) const
{
    // A path for this run wins over the others and is looked up before the range check.
    if (const auto run = runPaths_.find(portNumber); run != runPaths_.end())
        return run->second;
    if (portNumber < 1)
        return {};
    const auto it = paths_.find(portNumber);
    if (it != paths_.end())
        return it->second;
    // Port 3 with no path set becomes /dev/ttyS2.
    return "/dev/ttyS" + std::to_string(portNumber - 1);
}

void FakeSerialPorts::SetPathForThisRun(int portNumber, const std::string& path)
{
    if (path.empty())
        runPaths_.erase(portNumber);
    else
        runPaths_[portNumber] = path;
}

FakeSerialLine& FakeSerialPorts::AddLine(const std::string& path)
{
    // Indexing creates an empty slot for a new path. The line lives on the heap, so references to
    // it survive later additions.
    std::unique_ptr<FakeSerialLine>& line = lines_[path];
    if (!line)
        line = std::make_unique<FakeSerialLine>();
    return *line;
}

FakeSerialLine* FakeSerialPorts::Find(const std::string& path) const
{
    const auto it = lines_.find(path);
    return it == lines_.end() ? nullptr : it->second.get();
}

bool FakeSerialPorts::OpensSlowly(const std::string& path) const
{
    return lineaddress::IsNetwork(path);
}
