/*
 * Maintains the list of attached programmers and the life of the open connection. A scan merges
 * the paths found into the list, then a refresh sorts it, fills in missing descriptions and keeps
 * one entry selected. Opening takes the selected entry and applies the starting driver settings,
 * closing again if one is refused. Link failures end in one error box routine; its two unplug
 * flags are reset at each opening, so an unplugged device is reported once per opening.
 */
#include "UsbDevices.h"

#include <algorithm>
#include <cmath>

namespace chipburn {

namespace {

const char kCannotCommunicate[] =
    "Can not communicate with hardware !\r\n\r\nPlease ensure that device is attached to USB bus\r\n"
    "and that the drivers are correctly installed.";
const char kDriverError[] = "Error in call to Device driver";

// Counts days from 1970-01-01, with years starting in March so that the leap day comes last. For
// 1970-01-01 the year becomes 1969: era 4, yoe 369, doy 306, doe 135080, and 4 * 146097 + 135080 -
// 719468 = 0.
std::int64_t DaysFromCivil(int y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = unsigned(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return std::int64_t(era) * 146097 + std::int64_t(doe) - 719468;
}

}  // namespace

std::int64_t DeviceDateMs(const DeviceDate& d) {
  static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month is tested before the day because it indexes kDays.
  if (d.year < 1601 || d.year > 9999 || d.month < 1 || d.month > 12 || d.day < 1 || d.day > kDays[d.month - 1] ||
      d.hour < 0 || d.hour > 23 || d.minute < 0 || d.minute > 59 || d.second < 0 || d.second > 59 ||
      d.millisecond < 0 || d.millisecond > 999)
    return -1;
  const std::int64_t days = DaysFromCivil(d.year, unsigned(d.month), unsigned(d.day));
  return ((days * 24 + d.hour) * 60 + d.minute) * 60000 + d.second * 1000 + d.millisecond;
}

std::uint32_t TransferSizeForProduct(const std::string& description) {
  // An ordinal comparison of the first 21 characters.
  return description.substr(0, 21).compare("LNK42Q Firmware v1.20") < 0 ? 512 : 256;
}

UsbDevices::UsbDevices(ProgrammerLink& link, IUi& ui, IClock& clock, platform::IPump& pump)
    : link_(link), ui_(ui), clock_(clock), pump_(pump) {}

void UsbDevices::ShowDriverError(const std::string& text) {
  const LinkError e = link_.LastError();
  if (e.fault == LinkFault::Unplugged) {
    gone_ = true;
    // gone_ is already set here, so callers still see the loss when the box is left out.
    if (goneReported_) return;
    goneReported_ = true;
  }
  std::string msg = text;
  if (!e.text.empty()) msg += "\r\n" + e.text;
  if (e.fault == LinkFault::AccessDenied)
    msg += "\r\nThis user may not open the device: install the udev rules shipped with chipburn "
           "(packaging/udev) and plug the programmer in again.";
  ui_.MessageBox(msg, "Error", BoxIcon::Error, BoxButtons::Ok);
}

void UsbDevices::NoteFailure() {
  if (link_.LastError().fault == LinkFault::Unplugged) gone_ = true;
}

bool UsbDevices::Enumerate() {
  std::vector<std::string> paths;
  if (!link_.Enumerate(paths)) {
    ShowDriverError("SetupDiGetClassDevs");
    return false;
  }
  const std::int64_t now = clock_.EpochSeconds() * 1000;
  for (const std::string& p : paths) {
    // A known path keeps its entry, and with it the date, description and selection.
    const bool known = std::any_of(Devices.begin(), Devices.end(), [&](const TDevice& d) { return d.Path == p; });
    if (!known) Devices.push_back(TDevice{p, "", now, false});
  }
  // Every entry whose path was not found goes, however many stand next to each other.
  Devices.erase(std::remove_if(Devices.begin(), Devices.end(),
                               [&](const TDevice& d) { return std::find(paths.begin(), paths.end(), d.Path) == paths.end(); }),
                Devices.end());
  Refresh();
  return true;
}

void UsbDevices::Refresh() {
  // Latest first.
  for (std::size_t i = 0; i < Devices.size(); ++i)
    for (std::size_t j = i + 1; j < Devices.size(); ++j)
      if (Devices[j].Date > Devices[i].Date) std::swap(Devices[i], Devices[j]);
  for (TDevice& d : Devices) {
    // A filled description means the strings and date were fetched before. An entry whose product
    // string could not be read stays empty and is tried again at the next refresh.
    if (!d.Description.empty()) continue;
    std::string product, serial;
    if (!link_.ReadString(d.Path, 2, product)) continue;
    if (!link_.ReadString(d.Path, 3, serial)) serial.clear();
    d.Description = serial.empty() ? product : product + "   - " + serial;
    DeviceDate date;
    if (link_.ReadDate(d.Path, date)) {
      const std::int64_t ms = DeviceDateMs(date);
      if (ms >= 0) d.Date = ms;  // an invalid date keeps the discovery time
    }
  }
  // Removing the selected device leaves no selection, so the first entry takes over.
  if (SelectedDevice() < 0 && !Devices.empty()) Select(0);
  if (Devices.empty() && link_.IsOpen()) {
    // The last programmer went while open: all handles close.
    link_.Close();
    OpenDevicePath.clear();
  }
}

int UsbDevices::SelectedDevice() const {
  for (std::size_t i = 0; i < Devices.size(); ++i)
    if (Devices[i].Selected) return int(i);
  return -1;
}

void UsbDevices::Select(int index) {
  // An index outside the list, such as -1, clears the selection.
  for (std::size_t i = 0; i < Devices.size(); ++i) Devices[i].Selected = int(i) == index;
}

bool UsbDevices::OpenDevice() {
  gone_ = goneReported_ = false;
  const int sel = SelectedDevice();
  if (sel < 0) {
    // The device list may be stale (no notifications headless): look again once.
    Enumerate();
  }
  const int now = SelectedDevice();
  if (now < 0) {
    ui_.MessageBox(std::string(kCannotCommunicate) + "\r\nNo programmer was found on the USB bus.", "Error",
                   BoxIcon::Error, BoxButtons::Ok);
    return false;
  }
  OpenDevicePath = Devices[now].Path;
  // The size is just recorded here; the link itself is given 32 below.
  TransferSize = TransferSizeForProduct(Devices[now].Description);
  if (!link_.Open(OpenDevicePath)) {
    ShowDriverError(kCannotCommunicate);
    link_.Close();
    OpenDevicePath.clear();
    return false;
  }
  // The first refused setting skips the rest and has already shown its box, so closing is all that
  // is left.
  if (!SetDriverTimeTenths(0) || !SetDriverTimeMs(0) || !SetTransferSize(32)) {
    CloseDevice();
    return false;
  }
  WaitSeconds(0.2);
  return true;
}

void UsbDevices::CloseDevice() {
  WaitSeconds(0.2);
  link_.Close();
  OpenDevicePath.clear();
}

void UsbDevices::WaitSeconds(double seconds) { clock_.WaitMs(std::int64_t(std::llround(seconds * 1000)), pump_); }

bool UsbDevices::SetTransferSize(std::uint32_t size) {
  if (link_.SetTransferSize(size)) return true;
  ShowDriverError(kDriverError);
  return false;
}

bool UsbDevices::SetDriverTimeTenths(double seconds) {
  // Rounds to the nearest tenth: 0.26 s becomes 3, while SetDriverTimeMs would pass 260.
  if (link_.SetTimeTenths(std::uint32_t(std::llround(seconds * 10)))) return true;
  ShowDriverError(kDriverError);
  return false;
}

bool UsbDevices::SetDriverTimeMs(double seconds) {
  if (link_.SetTimeMs(std::uint32_t(std::llround(seconds * 1000)))) return true;
  ShowDriverError(kDriverError);
  return false;
}

}  // namespace chipburn
