/*
 * Talks to a USB programmer through libusb: it finds matching devices by vendor and product id,
 * names them by bus and port path, and exchanges commands by vendor control requests and data by
 * two bulk pipes. Settings come from the registry once and are then fixed for the life of a link.
 * Commands and pipe transfers need a successful Open first, while the string and date reads open
 * the device for themselves when no handle is held. Failures go through one helper that stores the
 * error for LastError and returns false. Device changes are seen by registering with WatchDevices
 * and then calling HandleEvents.
 */
#include "LibusbLink.h"

#include <libusb.h>
#include <poll.h>
#include <sys/time.h>

#include <cstdio>

#include "Registry.h"

namespace chipburn {

const char kUsbSettingsKey[] = "Software\\Veltrona\\Chipburn AVR USB2.0 v2\\USB";

namespace {
// The middle part is 0x02 << 5 = 0x40, so this comes to 0xC1 and the next one to 0x41; they differ
// only in the direction bit.
constexpr std::uint8_t kVendorIn = 0x80 | (0x02 << 5) | 0x01;   // device to host, vendor, interface
constexpr std::uint8_t kVendorOut = 0x00 | (0x02 << 5) | 0x01;  // host to device, vendor, interface
struct Setting {
  const char* name;
  long max;
};
// The order here is the contract: both functions below pair entry i with v[i], so a new setting
// needs the same position in this table and in both arrays. max is the largest value the target
// field can take.
const Setting kNames[] = {{"Vendor ID", 0xFFFF},         {"Product ID", 0xFFFF},
                          {"Interface", 255},            {"OUT Endpoint", 255},
                          {"IN Endpoint", 255},          {"Request Send Programming", 255},
                          {"Request Answer Programming", 255}, {"Request Send Info", 255},
                          {"Request Answer Info", 255},  {"Request Date", 255}};

// Builds a name from the bus and the chain of ports, such as usb:1-2.4 for port 4 of a hub on port
// 2 of bus 1. It stays the same while the device keeps its socket, so OpenPath can find the device
// again by comparing the text.
std::string PathOf(libusb_device* dev) {
  std::uint8_t ports[8];
  const int n = libusb_get_port_numbers(dev, ports, 8);
  std::string p = "usb:" + std::to_string(libusb_get_bus_number(dev)) + "-";
  for (int i = 0; i < n; ++i) p += (i ? "." : "") + std::to_string(ports[i]);
  return p;
}
}  // namespace

UsbSettings ReadUsbSettings(const platform::Registry& r) {
  UsbSettings s;
  // The defaults of UsbSettings seed the array, so a value that is missing or refused simply
  // leaves its default in place. The two timeouts are not among the stored settings.
  long v[10] = {s.vendorId, s.productId, s.interfaceNumber, s.endpointOut, s.endpointIn, s.requestSendProgramming,
                s.requestAnswerProgramming, s.requestSendInfo, s.requestAnswerInfo, s.requestDate};
  for (int i = 0; i < 10; ++i) {
    const long x = r.ReadInteger(kUsbSettingsKey, kNames[i].name, v[i]);
    // The check must come before the narrowing casts below: 0x11209 as a vendor id would otherwise
    // be cut to 0x1209 and look valid.
    if (x >= 0 && x <= kNames[i].max) v[i] = x;
  }
  s.vendorId = std::uint16_t(v[0]);
  s.productId = std::uint16_t(v[1]);
  s.interfaceNumber = int(v[2]);
  s.endpointOut = std::uint8_t(v[3]);
  s.endpointIn = std::uint8_t(v[4]);
  s.requestSendProgramming = std::uint8_t(v[5]);
  s.requestAnswerProgramming = std::uint8_t(v[6]);
  s.requestSendInfo = std::uint8_t(v[7]);
  s.requestAnswerInfo = std::uint8_t(v[8]);
  s.requestDate = std::uint8_t(v[9]);
  return s;
}

void WriteMissingUsbSettings(platform::Registry& r, const UsbSettings& s) {
  const long v[10] = {s.vendorId, s.productId, s.interfaceNumber, s.endpointOut, s.endpointIn, s.requestSendProgramming,
                      s.requestAnswerProgramming, s.requestSendInfo, s.requestAnswerInfo, s.requestDate};
  // Only absent names are written; a value that is there stays as the user left it, even one that
  // ReadUsbSettings ignores for its range.
  for (int i = 0; i < 10; ++i)
    if (!r.ValueExists(kUsbSettingsKey, kNames[i].name)) r.WriteInteger(kUsbSettingsKey, kNames[i].name, v[i]);
}

// Holds the libusb state, which keeps libusb.h out of the header. Its address is also the user
// pointer of the hotplug callback, so it must stay put while watching is set.
struct LibusbLink::Impl {
  libusb_context* ctx = nullptr;
  // Kept so that Enumerate and Open can still tell later why libusb did not start.
  int initError = 0;
  libusb_device_handle* handle = nullptr;
  bool claimed = false;
  bool watching = false;
  libusb_hotplug_callback_handle hotplug = 0;
  bool changed = false;  // a programmer came or went since the last HandleEvents

  // Runs inside libusb's event handling: it only notes the change, as a callback must
  // not list or open devices.
  static int LIBUSB_CALL OnHotplug(libusb_context*, libusb_device*, libusb_hotplug_event, void* self) {
    static_cast<Impl*>(self)->changed = true;
    return 0;  // stay registered
  }

  // Looks the path up in a fresh device list and opens the match. The result is null on failure,
  // with the reason in err: the list's error, the open error, or NO_DEVICE when nothing matches,
  // which Fail turns into Unplugged.
  libusb_device_handle* OpenPath(const std::string& path, const UsbSettings& s, int& err) {
    err = LIBUSB_ERROR_NO_DEVICE;
    libusb_device** list = nullptr;
    const ssize_t n = libusb_get_device_list(ctx, &list);
    if (n < 0) {
      err = int(n);
      return nullptr;
    }
    libusb_device_handle* h = nullptr;
    for (ssize_t i = 0; i < n; ++i) {
      libusb_device_descriptor d;
      if (libusb_get_device_descriptor(list[i], &d) != 0) continue;
      if (d.idVendor != s.vendorId || d.idProduct != s.productId || PathOf(list[i]) != path) continue;
      err = libusb_open(list[i], &h);
      break;
    }
    // The 1 also drops the list's reference on each device; an opened handle holds a reference of
    // its own, so h stays valid.
    libusb_free_device_list(list, 1);
    return h;
  }
};

LibusbLink::LibusbLink(UsbSettings settings) : impl_(std::make_unique<Impl>()), s_(settings) {
  impl_->initError = libusb_init(&impl_->ctx);
  // A null context is the mark of a failed start that the other methods test before they use
  // libusb.
  if (impl_->initError != 0) impl_->ctx = nullptr;
}

// The order matters: the handle and the callback both belong to the context, so they go before
// libusb_exit.
LibusbLink::~LibusbLink() {
  Close();
  if (impl_->watching) libusb_hotplug_deregister_callback(impl_->ctx, impl_->hotplug);
  if (impl_->ctx) libusb_exit(impl_->ctx);
}

// Registers for arrivals and departures on the first successful call and returns the descriptors
// to poll. An empty list means that watching is not possible here; a repeated call registers
// nothing new and just reads the descriptors again.
std::vector<int> LibusbLink::WatchDevices() {
  std::vector<int> fds;
  if (!impl_->ctx || !libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG)) return fds;
  if (!impl_->watching) {
    const int events = LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED | LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT;
    // With no flags the callback is not run for devices that are already plugged in, so those have
    // to be found through Enumerate.
    if (libusb_hotplug_register_callback(impl_->ctx, events, LIBUSB_HOTPLUG_NO_FLAGS, s_.vendorId, s_.productId,
                                         LIBUSB_HOTPLUG_MATCH_ANY, &Impl::OnHotplug, impl_.get(),
                                         &impl_->hotplug) != LIBUSB_SUCCESS)
      return fds;
    impl_->watching = true;
  }
  // libusb's own monitor wakes its event descriptors when a device comes or goes.
  if (const libusb_pollfd** list = libusb_get_pollfds(impl_->ctx)) {
    // The list ends with a null pointer. Descriptors that wait only for writing are left out,
    // since the caller gets bare numbers to watch for input.
    for (const libusb_pollfd** p = list; *p; ++p)
      if ((*p)->events & POLLIN) fds.push_back((*p)->fd);
    libusb_free_pollfds(list);
  }
  return fds;
}

bool LibusbLink::HandleEvents() {
  if (!impl_->ctx || !impl_->watching) return false;
  // A zero timeout handles what is pending and returns at once, so the call does not block its
  // thread.
  timeval zero{0, 0};
  libusb_handle_events_timeout_completed(impl_->ctx, &zero, nullptr);
  // Reading and clearing the flag together folds several changes into one true; the caller has to
  // list the devices again to learn what changed.
  const bool changed = impl_->changed;
  impl_->changed = false;
  return changed;
}

// Turns a libusb code into a LinkFault, stores it with a readable text and returns false, so that
// callers can write return Fail(...). Codes without a case, such as LIBUSB_ERROR_IO, stay Failed.
bool LibusbLink::Fail(int code, const std::string& what) {
  LinkFault f = LinkFault::Failed;
  switch (code) {
    case LIBUSB_ERROR_ACCESS: f = LinkFault::AccessDenied; break;
    case LIBUSB_ERROR_NO_DEVICE: f = LinkFault::Unplugged; break;
    case LIBUSB_ERROR_NOT_FOUND: f = LinkFault::NoDevice; break;
    case LIBUSB_ERROR_TIMEOUT: f = LinkFault::Timeout; break;
    case LIBUSB_ERROR_NOT_SUPPORTED: f = LinkFault::Unusable; break;
    default: break;
  }
  error_ = {f, what + ": " + libusb_strerror(libusb_error(code))};
  return false;
}

// Lists without opening anything. Finding no programmer is a success with empty paths; false means
// that the listing itself failed.
bool LibusbLink::Enumerate(std::vector<std::string>& paths) {
  paths.clear();
  if (!impl_->ctx) {
    error_ = {LinkFault::Unusable, std::string("libusb cannot be used: ") + libusb_strerror(libusb_error(impl_->initError))};
    return false;
  }
  libusb_device** list = nullptr;
  const ssize_t n = libusb_get_device_list(impl_->ctx, &list);
  if (n < 0) return Fail(int(n), "listing USB devices");
  for (ssize_t i = 0; i < n; ++i) {
    libusb_device_descriptor d;
    if (libusb_get_device_descriptor(list[i], &d) == 0 && d.idVendor == s_.vendorId && d.idProduct == s_.productId)
      paths.push_back(PathOf(list[i]));
  }
  libusb_free_device_list(list, 1);
  return true;
}

// Index 2 asks for the product name and 3 for the serial number. The held handle is used if there
// is one; path is looked up only when the link is closed, and that temporary handle is closed
// again before returning.
bool LibusbLink::ReadString(const std::string& path, int index, std::string& text) {
  text.clear();
  if (!impl_->ctx) return Fail(LIBUSB_ERROR_NOT_SUPPORTED, "libusb");
  int err = 0;
  libusb_device_handle* h = impl_->handle;
  const bool temp = !h;
  if (temp) h = impl_->OpenPath(path, s_, err);
  if (!h) return Fail(err, "opening " + path);
  libusb_device_descriptor d;
  libusb_get_device_descriptor(libusb_get_device(h), &d);
  const std::uint8_t idx = index == 2 ? d.iProduct : index == 3 ? d.iSerialNumber : 0;
  bool ok = true;
  // Descriptor index 0 means that the device has no such string, which counts as success with an
  // empty text.
  if (idx) {
    unsigned char buf[256];
    const int n = libusb_get_string_descriptor_ascii(h, idx, buf, sizeof buf);
    if (n >= 0) text.assign(reinterpret_cast<char*>(buf), std::size_t(n));
    else ok = Fail(n, "reading a device string");
  }
  if (temp) libusb_close(h);
  return ok;
}

bool LibusbLink::ReadDate(const std::string& path, DeviceDate& date) {
  if (!impl_->ctx) return Fail(LIBUSB_ERROR_NOT_SUPPORTED, "libusb");
  int err = 0;
  libusb_device_handle* h = impl_->handle;
  const bool temp = !h;
  if (temp) h = impl_->OpenPath(path, s_, err);
  if (!h) return Fail(err, "opening " + path);
  unsigned char buf[16];
  const int n = libusb_control_transfer(h, kVendorIn,
                                        s_.requestDate, 0, std::uint16_t(s_.interfaceNumber), buf, 16,
                                        s_.controlTimeoutMs);
  if (temp) libusb_close(h);
  // The seven words read below take 14 bytes, so a shorter answer is an error even though the
  // transfer went through.
  if (n < 14) return Fail(n < 0 ? n : LIBUSB_ERROR_IO, "reading the device date");
  // Words arrive low byte first: 0xE8 0x07 gives 0x07E8 = 2024.
  auto w = [&](int i) { return int(buf[2 * i] | (buf[2 * i + 1] << 8)); };
  date = DeviceDate{w(0), w(1), w(2), w(3), w(4), w(5), w(6)};
  return true;
}

bool LibusbLink::Open(const std::string& path) {
  Close();
  if (!impl_->ctx) {
    error_ = {LinkFault::Unusable, std::string("libusb cannot be used: ") + libusb_strerror(libusb_error(impl_->initError))};
    return false;
  }
  int err = 0;
  impl_->handle = impl_->OpenPath(path, s_, err);
  if (!impl_->handle) return Fail(err, "opening " + path);
  // Has to precede the claim, because libusb detaches a kernel driver while claiming and gives it
  // back on release. The result is not checked: where this is unsupported, the claim below
  // decides.
  libusb_set_auto_detach_kernel_driver(impl_->handle, 1);
  const int r = libusb_claim_interface(impl_->handle, s_.interfaceNumber);
  if (r != 0) {
    // claimed is still false, so Close only closes the handle and does not release an interface
    // that was never taken.
    Close();
    return Fail(r, "claiming the interface");
  }
  impl_->claimed = true;
  // Each Open starts again from this size, so a SetTransferSize made for an earlier connection
  // does not carry over.
  transferSize_ = 32;
  return true;
}

// May be called at any time, also twice; the interface is released while the handle is still
// valid.
void LibusbLink::Close() {
  if (!impl_->handle) return;
  if (impl_->claimed) libusb_release_interface(impl_->handle, s_.interfaceNumber);
  libusb_close(impl_->handle);
  impl_->handle = nullptr;
  impl_->claimed = false;
}

bool LibusbLink::IsOpen() const { return impl_->handle != nullptr; }

// Only stored here; it takes effect as the upper limit of each PipeRead.
bool LibusbLink::SetTransferSize(std::uint32_t size) {
  if (!IsOpen()) return Fail(LIBUSB_ERROR_NO_DEVICE, "the device is not open");
  transferSize_ = size;
  return true;
}

// Neither time value is used; both calls only report whether the device is open.
bool LibusbLink::SetTimeMs(std::uint32_t) { return IsOpen() ? true : Fail(LIBUSB_ERROR_NO_DEVICE, "the device is not open"); }
bool LibusbLink::SetTimeTenths(std::uint32_t) { return IsOpen() ? true : Fail(LIBUSB_ERROR_NO_DEVICE, "the device is not open"); }

bool LibusbLink::Send(Channel channel, const std::uint8_t* bytes, std::size_t count) {
  if (!IsOpen()) return Fail(LIBUSB_ERROR_NO_DEVICE, "the device is not open");
  const std::uint8_t req = channel == Channel::Programming ? s_.requestSendProgramming : s_.requestSendInfo;
  const int n = libusb_control_transfer(impl_->handle,
                                        kVendorOut, req,
                                        0, std::uint16_t(s_.interfaceNumber), const_cast<std::uint8_t*>(bytes),
                                        std::uint16_t(count), s_.controlTimeoutMs);
  if (n < 0) return Fail(n, "sending a command");
  // A short transfer is a failure too, since the device would have only part of the command.
  if (std::size_t(n) != count) return Fail(LIBUSB_ERROR_IO, "sending a command");
  return true;
}

// True with got == 0 means no answer yet, so callers must look at got as well as the result.
bool LibusbLink::ReadAnswer(Channel channel, std::uint8_t* buffer, std::size_t max, std::size_t& got) {
  got = 0;
  if (!IsOpen()) return Fail(LIBUSB_ERROR_NO_DEVICE, "the device is not open");
  const std::uint8_t req = channel == Channel::Programming ? s_.requestAnswerProgramming : s_.requestAnswerInfo;
  const int n = libusb_control_transfer(impl_->handle,
                                        kVendorIn, req,
                                        0, std::uint16_t(s_.interfaceNumber), buffer, std::uint16_t(max),
                                        s_.controlTimeoutMs);
  if (n == LIBUSB_ERROR_TIMEOUT) return true;  // nothing yet: the caller asks again
  if (n < 0) return Fail(n, "reading an answer");
  got = std::size_t(n);
  return true;
}

bool LibusbLink::PipeWrite(const std::uint8_t* bytes, std::size_t count, std::size_t& written) {
  written = 0;
  if (!IsOpen()) return Fail(LIBUSB_ERROR_NO_DEVICE, "the device is not open");
  int done = 0;
  const int r = libusb_bulk_transfer(impl_->handle, s_.endpointOut, const_cast<std::uint8_t*>(bytes), int(count), &done,
                                     s_.bulkTimeoutMs);
  // Set before the error check, so the caller learns how much went out even when the transfer
  // failed. Unlike in PipeRead, a timeout here is an error.
  written = std::size_t(done);
  if (r != 0) return Fail(r, "writing to the OUT pipe");
  return true;
}

bool LibusbLink::PipeRead(std::uint8_t* buffer, std::size_t max, std::size_t& got) {
  got = 0;
  if (!IsOpen()) return Fail(LIBUSB_ERROR_NO_DEVICE, "the device is not open");
  int done = 0;
  // Asks for the smaller of max and the transfer size, where size 0 means no limit: with size 32,
  // max 100 asks for 32 and max 16 for 16.
  const std::size_t ask = max < transferSize_ || transferSize_ == 0 ? max : transferSize_;
  const int r = libusb_bulk_transfer(impl_->handle, s_.endpointIn, buffer, int(ask), &done, s_.bulkTimeoutMs);
  // Bytes that came in before a timeout are kept and reported.
  got = std::size_t(done);
  if (r == LIBUSB_ERROR_TIMEOUT) return true;  // the caller's one-second limit decides
  if (r != 0) return Fail(r, "reading from the IN pipe");
  return true;
}

}  // namespace chipburn
