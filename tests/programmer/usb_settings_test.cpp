// The USB identity of the device comes from chipburn's settings, with placeholder defaults.
#include <gtest/gtest.h>

#ifdef KESTREL_HAVE_LIBUSB

#include "LibusbLink.h"
#include "Registry.h"
#include "TempDir.h"

namespace chipburn {
namespace {

TEST(UsbSettings, DefaultsThenStoredValuesOutOfRangeIgnored) {
  const TempDir dir;
  const std::string path = dir / "chipburn-usb.ini";
  platform::Registry r = platform::Registry::AtFile(path);
  UsbSettings s = ReadUsbSettings(r);
  EXPECT_EQ(s.endpointOut, 0x04);
  EXPECT_EQ(s.endpointIn, 0x85);
  WriteMissingUsbSettings(r, s);
  EXPECT_EQ(r.ReadInteger(kUsbSettingsKey, "Vendor ID", -1), 0x1209);
  r.WriteInteger(kUsbSettingsKey, "Product ID", 0x4242);
  r.WriteInteger(kUsbSettingsKey, "IN Endpoint", 300);
  s = ReadUsbSettings(r);
  EXPECT_EQ(s.productId, 0x4242);
  EXPECT_EQ(s.endpointIn, 0x85);
  // Without such a device the link lists nothing and opening fails with a reason.
  LibusbLink link(s);
  std::vector<std::string> paths;
  if (link.Enumerate(paths)) {
    EXPECT_TRUE(paths.empty());
    EXPECT_FALSE(link.Open("usb:1-1"));
    EXPECT_NE(link.LastError().fault, LinkFault::None);
  }
}

}  // namespace
}  // namespace chipburn
#endif
