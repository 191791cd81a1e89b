/*
 * Asks the X server for window properties over Qt's own xcb connection and hands them back as
 * plain ids, lists and strings. A typical query takes the connection, picks a window (the root for
 * facts about the whole desktop, the widget's own for the rest) and goes through Items or Text,
 * which look up the property's atom and wait for the reply. A missing connection, window, atom or
 * property ends in 0, null or an empty list, so a caller cannot tell these cases apart. Nothing is
 * cached between calls, and only ActivateAsUser sends a message meant to change something.
 */
#include "X11Probe.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <xcb/xcb.h>

namespace x11probe {

namespace {

// Qt owns the connection, so it must not be closed here. The platform name is tested first, which
// also keeps qApp from being used on another platform.
xcb_connection_t* Connection() {
  if (QGuiApplication::platformName() != "xcb") return nullptr;
  auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 ? x11->connection() : nullptr;
}

// Takes the first screen's root from the setup data that the client received on connecting, so it
// costs no round trip.
xcb_window_t Root(xcb_connection_t* c) { return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root; }

// The 1 means "only if it exists": a name that no client has interned gives XCB_ATOM_NONE instead
// of a new atom. xcb allocates replies with malloc, hence the std::free deleter here and below.
xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
  const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(c, 1, static_cast<uint16_t>(std::strlen(name)), name);
  std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(xcb_intern_atom_reply(c, cookie, nullptr), &std::free);
  return reply ? reply->atom : XCB_ATOM_NONE;
}

QString AtomName(xcb_connection_t* c, xcb_atom_t atom) {
  std::unique_ptr<xcb_get_atom_name_reply_t, decltype(&std::free)> reply(
      xcb_get_atom_name_reply(c, xcb_get_atom_name(c, atom), nullptr), &std::free);
  if (!reply) return {};
  // The name in the reply has no terminating zero, so its length must be passed.
  return QString::fromLatin1(xcb_get_atom_name_name(reply.get()), xcb_get_atom_name_name_length(reply.get()));
}

// The 32-bit items of a property (windows, atoms); empty when it is missing.
QList<quint32> Items(xcb_connection_t* c, xcb_window_t window, const char* property, xcb_atom_t type) {
  QList<quint32> out;
  const xcb_atom_t name = Atom(c, property);
  if (!window || name == XCB_ATOM_NONE) return out;
  // The length counts 32-bit units: at most 4096 items, or 16384 bytes, are read. The first 0
  // leaves the property in place. A missing property answers with format 0, and one of another
  // type carries no value, so both give an empty list.
  std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
      xcb_get_property_reply(c, xcb_get_property(c, 0, window, name, type, 0, 4096), nullptr), &std::free);
  if (!reply || reply->format != 32) return out;
  const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
  // The length is in bytes: 12 bytes are 3 items.
  const int n = xcb_get_property_value_length(reply.get()) / 4;
  for (int i = 0; i < n; ++i) out << data[i];
  return out;
}

// A missing property gives a null string, while one that is present but empty gives an empty,
// non-null one. Title and WindowManagerName rely on that difference.
QString Text(xcb_connection_t* c, xcb_window_t window, const char* property, xcb_atom_t type) {
  const xcb_atom_t name = Atom(c, property);
  if (!window || name == XCB_ATOM_NONE) return {};
  std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
      xcb_get_property_reply(c, xcb_get_property(c, 0, window, name, type, 0, 4096), nullptr), &std::free);
  if (!reply || reply->format != 8) return {};
  return QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(reply.get())),
                           xcb_get_property_value_length(reply.get()));
}

QStringList AtomNames(xcb_connection_t* c, const QList<quint32>& atoms) {
  QStringList out;
  for (quint32 a : atoms) out << AtomName(c, a);
  return out;
}

}  // namespace

bool WindowManagerRunning() { return !WindowManagerName().isNull(); }

QString WindowManagerName() {
  xcb_connection_t* c = Connection();
  if (!c) return {};
  // The root's property holds the id of a window that the manager owns, and that window carries
  // the manager's name.
  const QList<quint32> check = Items(c, Root(c), "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW);
  if (check.isEmpty()) return {};
  const QString name = Text(c, check.first(), "_NET_WM_NAME", Atom(c, "UTF8_STRING"));
  // Null is kept for "no manager", which is what WindowManagerRunning tests; a manager without a
  // name must therefore give an empty string.
  return name.isNull() ? QString("") : name;
}

quint32 XWindow(const QWidget* window) {
  if (!window || !Connection()) return 0;
  // A child widget is resolved to its top-level window first, so it answers with that window's id.
  const QWindow* handle = window->window()->windowHandle();
  return handle ? quint32(handle->winId()) : 0;
}

quint32 ActiveWindow() {
  xcb_connection_t* c = Connection();
  if (!c) return 0;
  const QList<quint32> active = Items(c, Root(c), "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW);
  return active.isEmpty() ? 0 : active.first();
}

QList<quint32> StackingOrder() {
  xcb_connection_t* c = Connection();
  return c ? Items(c, Root(c), "_NET_CLIENT_LIST_STACKING", XCB_ATOM_WINDOW) : QList<quint32>();
}

bool StackedAbove(const QWidget* upper, const QWidget* lower) {
  const QList<quint32> order = StackingOrder();
  const qsizetype u = order.indexOf(XWindow(upper)), l = order.indexOf(XWindow(lower));
  // A window that is not in the list has index -1 and makes the answer false. With the order {A,
  // B, C}, C (2) is above A (0).
  return u >= 0 && l >= 0 && u > l;
}

void ActivateAsUser(const QWidget* window) {
  xcb_connection_t* c = Connection();
  const quint32 target = XWindow(window);
  if (!c || !target) return;
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = target;
  event.type = Atom(c, "_NET_ACTIVE_WINDOW");
  event.data.data32[0] = 2;  // source indication: a pager, acting for the user
  event.data.data32[1] = XCB_CURRENT_TIME;
  event.data.data32[2] = XCB_NONE;
  // Checked, so that the request has reached the server when this returns (a plain send sat
  // in the connection's buffer).
  const xcb_void_cookie_t cookie =
      xcb_send_event_checked(c, 0, Root(c), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                             reinterpret_cast<const char*>(&event));
  // Waits for the server and drops any error. The manager handles the event in its own time, so
  // ActiveWindow may still give the old window just after this.
  std::free(xcb_request_check(c, cookie));
}

quint32 TransientFor(const QWidget* window) {
  xcb_connection_t* c = Connection();
  if (!c) return 0;
  const QList<quint32> parent = Items(c, XWindow(window), "WM_TRANSIENT_FOR", XCB_ATOM_WINDOW);
  return parent.isEmpty() ? 0 : parent.first();
}

QStringList WindowStates(const QWidget* window) {
  xcb_connection_t* c = Connection();
  return c ? AtomNames(c, Items(c, XWindow(window), "_NET_WM_STATE", XCB_ATOM_ATOM)) : QStringList();
}

QStringList WindowTypes(const QWidget* window) {
  xcb_connection_t* c = Connection();
  return c ? AtomNames(c, Items(c, XWindow(window), "_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM)) : QStringList();
}

QString Title(const QWidget* window) { return Title(XWindow(window)); }

QString Title(quint32 window) {
  xcb_connection_t* c = Connection();
  if (!c) return {};
  const QString net = Text(c, window, "_NET_WM_NAME", Atom(c, "UTF8_STRING"));
  return net.isNull() ? Text(c, window, "WM_NAME", XCB_ATOM_STRING) : net;
}

QStringList TitlesOfProcess(qint64 pid) {
  QStringList out;
  xcb_connection_t* c = Connection();
  if (!c) return out;
  for (quint32 w : Items(c, Root(c), "_NET_CLIENT_LIST", XCB_ATOM_WINDOW)) {
    const QList<quint32> owner = Items(c, w, "_NET_WM_PID", XCB_ATOM_CARDINAL);
    if (!owner.isEmpty() && owner.first() == pid) out << Title(w);
  }
  // The manager lists windows in the order they were mapped; sorting makes the result independent
  // of it.
  out.sort();
  return out;
}

}  // namespace x11probe
