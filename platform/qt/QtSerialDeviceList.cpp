/*
 * Lists the serial ports that Qt finds, in a steady order and with a readable description.
 * PresentDevices copies each port into a Found, reads the stable links into a map from node to
 * link, and gives both to Arrange, which sorts and names them and calls Describe for the text.
 * Arrange and Describe work on their arguments alone, so they need no hardware.
 */
#include "platform/qt/QtSerialDeviceList.h"

#include <QDir>
#include <QFileInfo>
#include <QSerialPortInfo>
#include <algorithm>
#include <cstdio>
#include <tuple>

namespace {

// Where a node stands in the list: its kind's rank, its stem and number.
std::tuple<int, std::string, long> OrderOf(const std::string& node)
{
    static const char* const kKinds[] = {"ttyUSB", "ttyACM", "ttyS"};
    const std::string name = node.substr(node.rfind('/') + 1);
    // The trailing digits are split off and compared as a number: "ttyUSB10" becomes {0, "ttyUSB",
    // 10} and sorts after "ttyUSB2". A name without digits gets -1 and so precedes the same stem
    // with 0.
    std::size_t digits = name.size();
    while (digits > 0 && name[digits - 1] >= '0' && name[digits - 1] <= '9')
        --digits;
    const std::string stem = name.substr(0, digits);
    long number = digits < name.size() ? 0 : -1;
    // Digits stop counting once the number reaches 100000000, so it has nine digits at most and
    // fits a 32-bit long.
    for (std::size_t i = digits; i < name.size() && number < 100000000; ++i)
        number = number * 10 + (name[i] - '0');
    int rank = static_cast<int>(std::size(kKinds));
    for (int k = 0; k < static_cast<int>(std::size(kKinds)); ++k) {
        if (stem == kKinds[k])
            rank = k;
    }
    return {rank, stem, number};
}

std::string Hex4(std::uint16_t value)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04x", value);
    return text;
}

} // namespace

std::map<std::string, std::string> QtSerialDeviceList::StableNames(const std::string& folder)
{
    std::map<std::string, std::string> names;
    // QDir::System is needed because the links lead to device nodes, which are not regular files.
    // The order by name decides which link emplace keeps for a node.
    const QFileInfoList links =
        QDir(QString::fromStdString(folder)).entryInfoList(QDir::System | QDir::Files, QDir::Name);
    for (const QFileInfo& link : links) {
        const std::string node = link.canonicalFilePath().toStdString();
        if (!node.empty())
            names.emplace(node, link.absoluteFilePath().toStdString());
    }
    return names;
}

std::vector<SerialDeviceInfo> QtSerialDeviceList::PresentDevices() const
{
    std::vector<Found> found;
    for (const QSerialPortInfo& port : QSerialPortInfo::availablePorts()) {
        Found f;
        f.node = port.systemLocation().toStdString();
        f.product = port.description().toStdString();
        f.maker = port.manufacturer().toStdString();
        f.serialNumber = port.serialNumber().toStdString();
        if (port.hasVendorIdentifier())
            f.vendorId = port.vendorIdentifier();
        if (port.hasProductIdentifier())
            f.productId = port.productIdentifier();
        found.push_back(std::move(f));
    }
    // The two are matched by the node's full path, so systemLocation and the links' resolved
    // targets must be spelled alike.
    return Arrange(std::move(found), StableNames(stableFolder_));
}

std::vector<SerialDeviceInfo> QtSerialDeviceList::Arrange(std::vector<Found> found,
                                                          const std::map<std::string, std::string>& stableNames)
{
    const auto stable = [&stableNames](const Found& f) -> std::string {
        const auto it = stableNames.find(f.node);
        return it == stableNames.end() ? std::string() : it->second;
    };
    std::sort(found.begin(), found.end(), [&stable](const Found& a, const Found& b) {
        const std::string sa = stable(a);
        const std::string sb = stable(b);
        // Exactly one of the two has a stable name here, and that one goes first.
        if (sa.empty() != sb.empty())
            return !sa.empty();
        if (!sa.empty())
            return sa < sb;
        return OrderOf(a.node) < OrderOf(b.node);
    });
    std::vector<SerialDeviceInfo> devices;
    devices.reserve(found.size());
    for (const Found& f : found) {
        const std::string name = stable(f);
        devices.push_back({name.empty() ? f.node : name, f.node, Describe(f)});
    }
    return devices;
}

std::string QtSerialDeviceList::Describe(const Found& found)
{
    std::vector<std::string> parts;
    if (!found.product.empty())
        parts.push_back(found.product);
    if (!found.maker.empty())
        parts.push_back(found.maker);
    if (!found.serialNumber.empty())
        parts.push_back("serial " + found.serialNumber);
    // Shown only when both numbers are known; Hex4 pads them, so 0x403 reads "0403".
    if (found.vendorId && found.productId)
        parts.push_back("USB " + Hex4(*found.vendorId) + ":" + Hex4(*found.productId));
    // The node's own name is added in every case, so the text has something to show for a port
    // that reports nothing else.
    parts.push_back(found.node.substr(found.node.rfind('/') + 1));
    std::string text;
    for (const std::string& part : parts)
        text += (text.empty() ? "" : ", ") + part;
    return text;
}
