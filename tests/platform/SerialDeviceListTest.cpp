/*
 * Checks the order in which serial ports are listed and the text that describes each one, from
 * hand-made Found records, so no hardware is needed. Arrange takes the found nodes and a map from
 * node to stable name, and its entries carry the stable name as path where the map has one.
 * Describe works from a single record.
 */
#include "platform/qt/QtSerialDeviceList.h"

#include <gtest/gtest.h>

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
    // Text order would put ttyS10 before ttyS2, so port numbers must be compared as numbers.
    EXPECT_EQ(paths,
              (std::vector<std::string>{"/dev/serial/by-id/usb-Arduino_Uno_7563-if00",
                                        "/dev/serial/by-id/usb-FTDI_FT232R_A10K2F3Q-if00-port0", "/dev/ttyUSB1",
                                        "/dev/ttyUSB10", "/dev/ttyACM0", "/dev/ttyS2", "/dev/ttyS10", "/dev/ttyAMA0"}));
    // An entry listed by its stable name still carries its device node: the map ties this one to
    // ttyUSB0.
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
    EXPECT_EQ(QtSerialDeviceList::Describe(adapter), "FT232R USB UART, FTDI, serial A10K2F3Q, USB 0403:6001, ttyUSB0");
    // Empty fields leave no separators behind.
    EXPECT_EQ(QtSerialDeviceList::Describe(Node("/dev/ttyS0")), "ttyS0");
}
