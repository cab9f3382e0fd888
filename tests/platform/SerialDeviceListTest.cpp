/*
 * Checks how serial devices are named, described and ordered for the user. StableNames() turns a
 * folder of links into a map from device node to link path, and Arrange() uses such a map to offer
 * a device by its lasting name while keeping its node. The map's keys must therefore be spelled
 * like the nodes that were found. Plain files in a temporary folder take the place of devices, so
 * no hardware is needed.
 */
#include "platform/qt/QtSerialDeviceList.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using Found = QtSerialDeviceList::Found;

Found Node(const std::string& node)
{
    Found f;
    f.node = node;
    return f;
}

} // namespace

TEST(SerialDeviceList, StableNamesFirstThenAdaptersModemsAndBuiltInPortsInNumberOrder)
{
    // Given out of order on purpose. Sorted as text, ttyS10 would come before ttyS2 and ttyUSB10
    // would not be told from a low number.
    const std::vector<Found> found = {Node("/dev/ttyS10"),  Node("/dev/ttyS2"),   Node("/dev/ttyAMA0"),
                                      Node("/dev/ttyACM0"), Node("/dev/ttyUSB1"), Node("/dev/ttyUSB0"),
                                      Node("/dev/ttyACM1"), Node("/dev/ttyUSB10")};
    const std::map<std::string, std::string> stable = {
        {"/dev/ttyUSB0", "/dev/serial/by-id/usb-FTDI_FT232R_A10K2F3Q-if00-port0"},
        {"/dev/ttyACM1", "/dev/serial/by-id/usb-Arduino_Uno_7563-if00"},
    };
    std::vector<std::string> paths;
    std::vector<std::string> nodes;
    for (const SerialDeviceInfo& d : QtSerialDeviceList::Arrange(found, stable)) {
        paths.push_back(d.path);
        nodes.push_back(d.node);
    }
    // Devices with a stable name are ordered by that name: Arduino precedes FTDI although ttyUSB
    // nodes otherwise go before ttyACM. They are not listed a second time under their node.
    EXPECT_EQ(paths,
              (std::vector<std::string>{"/dev/serial/by-id/usb-Arduino_Uno_7563-if00",
                                        "/dev/serial/by-id/usb-FTDI_FT232R_A10K2F3Q-if00-port0", "/dev/ttyUSB1",
                                        "/dev/ttyUSB10", "/dev/ttyACM0", "/dev/ttyS2", "/dev/ttyS10", "/dev/ttyAMA0"}));
    EXPECT_EQ(nodes[1], "/dev/ttyUSB0");
}

TEST(SerialDeviceList, DescriptionNamesWhatIsKnown)
{
    Found adapter = Node("/dev/ttyUSB0");
    adapter.product = "FT232R USB UART";
    adapter.maker = "FTDI";
    adapter.serialNumber = "A10K2F3Q";
    adapter.vendorId = 0x0403;
    adapter.productId = 0x6001;
    // The USB ids are four hex digits each, so 0x0403 keeps its leading zero. Parts that are not
    // known are left out along with their commas, down to the bare node name.
    EXPECT_EQ(QtSerialDeviceList::Describe(adapter), "FT232R USB UART, FTDI, serial A10K2F3Q, USB 0403:6001, ttyUSB0");
    EXPECT_EQ(QtSerialDeviceList::Describe(Node("/dev/ttyS0")), "ttyS0");
}

TEST(SerialDeviceList, StableNamesAreTheLinksInTheFolderByTheNodeTheyLeadTo)
{
    namespace fs = std::filesystem;
    // The process id keeps parallel runs apart, and remove_all() clears what an aborted run with
    // the same id left.
    const fs::path root = fs::temp_directory_path() / ("trx-by-id-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "dev" / "serial" / "by-id");
    for (const char* node : {"ttyUSB0", "ttyUSB1", "ttyACM0"})
        std::ofstream(root / "dev" / node) << "";
    const fs::path byId = root / "dev" / "serial" / "by-id";
    // As udev makes them: relative links, two of them to one adapter, one
    // left behind by an adapter pulled out.
    fs::create_symlink("../../ttyUSB0", byId / "usb-FTDI_FT232R_A10K2F3Q-if00-port0");
    fs::create_symlink("../../ttyUSB1", byId / "usb-Prolific_PL2303-if00-port0");
    fs::create_symlink("../../ttyUSB1", byId / "usb-Prolific_PL2303-if00-port1");
    fs::create_symlink("../../ttyUSB9", byId / "usb-Gone_Adapter-if00-port0");
    // Nodes are compared with links resolved, as the temporary folder may itself be reached
    // through one. The link paths below are only made absolute, since resolving them would give
    // the node again.
    const std::string dev = fs::canonical(root / "dev").string();

    const auto names = QtSerialDeviceList::StableNames(byId.string());
    const std::string folder = fs::absolute(byId).string();
    // Of the two links to ttyUSB1 the first by name, port0, is kept. The link to ttyUSB9 is
    // dropped because it leads nowhere, and ttyACM0 has no link.
    EXPECT_EQ(names, (std::map<std::string, std::string>{
                         {dev + "/ttyUSB0", folder + "/usb-FTDI_FT232R_A10K2F3Q-if00-port0"},
                         {dev + "/ttyUSB1", folder + "/usb-Prolific_PL2303-if00-port0"},
                     }));
    EXPECT_TRUE(QtSerialDeviceList::StableNames((root / "none").string()).empty());

    // Found by their nodes, the devices are offered by those names.
    const auto devices = QtSerialDeviceList::Arrange({Node(dev + "/ttyACM0"), Node(dev + "/ttyUSB0")}, names);
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].path, folder + "/usb-FTDI_FT232R_A10K2F3Q-if00-port0");
    EXPECT_EQ(devices[0].node, dev + "/ttyUSB0");
    EXPECT_EQ(devices[1].path, dev + "/ttyACM0");
    fs::remove_all(root);
}
