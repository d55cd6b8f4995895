/*
 * Lists the windows an X11 window manager reports and asks for one of them to be restored or
 * activated, over xcb. Each public method opens its own Connection, which finds the root window
 * and interns the atoms, and gives up early when ok() is false; the display name is the only state
 * that outlives a call. Reads go through request(), which only sends, and reply(), which waits, so
 * windows() can send everything before it collects anything. A missing property, a window that has
 * just closed and a reply of the wrong format all end up as an empty value.
 */
#include "CorvanePro/Services/Jump/X11DesktopLayer.h"

#include <xcb/xcb.h>

#include <QFile>
#include <QLocale>
#include <QStandardPaths>
#include <QStringTokenizer>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>

#include "CorvaneKit/Support/FileContents.h"

#include "CorvanePro/Support/X11Requests.h"

namespace corvane {
namespace {

// xcb allocates replies, errors and events with malloc, so they have to be released with free()
// rather than delete.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeDeleter>;

// The enumerators are indexes into both atomNames and Connection::atoms_, so their order must
// match atomNames exactly and atomCount must stay last.
enum Atom : std::size_t {
    netSupportingWmCheck,
    netSupported,
    netActiveWindow,
    netClientList,
    netClientListStacking,
    netWmPid,
    netWmName,
    utf8String,
    netWmState,
    netWmStateHidden,
    netWmWindowType,
    netWmWindowTypeNormal,
    netWmWindowTypeDialog,
    gtkApplicationId,
    kdeNetWmDesktopFile,
    atomCount
};

// The size is fixed by atomCount, so a name left out here still compiles and leaves a null pointer
// in the last slot. Add a name and its enumerator together, at the same position.
constexpr std::array<const char*, atomCount> atomNames{"_NET_SUPPORTING_WM_CHECK",
                                                       "_NET_SUPPORTED",
                                                       "_NET_ACTIVE_WINDOW",
                                                       "_NET_CLIENT_LIST",
                                                       "_NET_CLIENT_LIST_STACKING",
                                                       "_NET_WM_PID",
                                                       "_NET_WM_NAME",
                                                       "UTF8_STRING",
                                                       "_NET_WM_STATE",
                                                       "_NET_WM_STATE_HIDDEN",
                                                       "_NET_WM_WINDOW_TYPE",
                                                       "_NET_WM_WINDOW_TYPE_NORMAL",
                                                       "_NET_WM_WINDOW_TYPE_DIALOG",
                                                       "_GTK_APPLICATION_ID",
                                                       "_KDE_NET_WM_DESKTOP_FILE"};

// Properties are read up to this many 32-bit units; titles and lists are far shorter.
constexpr std::uint32_t propertyLength = 16384;

// One connection with the atoms the layer needs; unusable when `ok()` is false.
class Connection {
public:
    explicit Connection(const QByteArray& displayName) {
        int screenNumber = 0;
        // xcb_connect() returns an object even when it fails, which is why the error is asked for
        // separately and the destructor disconnects without a check. It also fills in the screen
        // number: ":0.1" gives 1.
        connection_ =
            xcb_connect(displayName.isEmpty() ? nullptr : displayName.constData(), &screenNumber);
        if (xcb_connection_has_error(connection_)) return;
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
        // Steps to the screen the display name chose; for ":0.1" that is one step. If the server
        // has fewer screens, rem reaches 0 and the connection stays unusable because ready_ is
        // still false.
        for (int i = 0; i < screenNumber && screens.rem > 0; ++i) xcb_screen_next(&screens);
        if (screens.rem <= 0) return;
        root_ = screens.data->root;

        const std::vector<xcb_atom_t> atoms = X11Requests::internAtoms(connection_, atomNames);
        std::copy(atoms.begin(), atoms.end(), atoms_.begin());
        // A single atom that came back as XCB_ATOM_NONE makes the whole connection unusable, so
        // callers of atom() need no check of their own once ok() has returned true.
        ready_ = std::find(atoms.begin(), atoms.end(), XCB_ATOM_NONE) == atoms.end();
    }
    ~Connection() { xcb_disconnect(connection_); }
    // The object owns the connection; a copy would disconnect it a second time.
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // The error state is read again on each call because a connection can break after it was set
    // up; raise() relies on this for its last check.
    bool ok() const { return ready_ && !xcb_connection_has_error(connection_); }
    xcb_connection_t* get() const { return connection_; }
    xcb_window_t root() const { return root_; }
    xcb_atom_t atom(Atom a) const { return atoms_[a]; }

    // Sends the request and returns without waiting. When a type is given and the property has
    // another one, the server returns no data, which the readers below see as an empty value.
    // Values are cut off at 16384 * 4 = 65536 bytes.
    xcb_get_property_cookie_t request(xcb_window_t window, xcb_atom_t property,
                                      xcb_atom_t type = XCB_GET_PROPERTY_TYPE_ANY) const {
        return xcb_get_property(connection_, 0, window, property, type, 0, propertyLength);
    }
    // Blocks until the answer is there. With no place given for an error, xcb drops it and returns
    // null, as happens when the window was closed after the list was read; items(), bytes() and
    // text() accept that null.
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_cookie_t cookie) const {
        return Reply<xcb_get_property_reply_t>(
            xcb_get_property_reply(connection_, cookie, nullptr));
    }

    // The 32-bit items of a property of format 32 (windows, atoms, cardinals).
    static std::vector<std::uint32_t> items(const xcb_get_property_reply_t* reply) {
        // An absent property is reported with format 0 and so gives an empty list as well. The
        // value length is in bytes: three windows are 12 bytes, and 12 / 4 = 3 items.
        if (!reply || reply->format != 32) return {};
        const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
        const int count = xcb_get_property_value_length(reply) / 4;
        return std::vector<std::uint32_t>(data, data + std::max(count, 0));
    }
    static QByteArray bytes(const xcb_get_property_reply_t* reply) {
        if (!reply || reply->format != 8) return {};
        // The length is passed explicitly so that NULs inside the value survive; WM_CLASS uses
        // them as separators.
        return QByteArray(static_cast<const char*>(xcb_get_property_value(reply)),
                          xcb_get_property_value_length(reply));
    }
    std::vector<std::uint32_t> items(xcb_window_t window, Atom property) const {
        return items(reply(request(window, atom(property))).get());
    }

    // The server's current time, from the event of a property change on a window of our own.
    xcb_timestamp_t serverTime() const {
        // This window is never mapped, so nothing appears on screen. It exists only to have a
        // property change that carries a timestamp.
        const xcb_window_t window = xcb_generate_id(connection_);
        const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, root_, -1, -1, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                          &mask);
        // Appending zero bytes changes no data but still makes the server send a PropertyNotify
        // event.
        xcb_change_property(connection_, XCB_PROP_MODE_APPEND, window, XCB_ATOM_WM_NAME,
                            XCB_ATOM_STRING, 8, 0, nullptr);
        // Without the flush the requests could remain in xcb's output buffer, and the wait below
        // would never end.
        xcb_flush(connection_);
        xcb_timestamp_t time = XCB_CURRENT_TIME;
        // A null event means the connection broke; the loop then ends and XCB_CURRENT_TIME is
        // returned.
        while (xcb_generic_event_t* event = xcb_wait_for_event(connection_)) {
            const Reply<xcb_generic_event_t> owned(event);
            // The top bit only marks events sent by another client, so it is masked off before the
            // comparison.
            if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) continue;
            const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            if (notify->window != window) continue;
            time = notify->time;
            break;
        }
        xcb_destroy_window(connection_, window);
        return time;
    }

private:
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = XCB_WINDOW_NONE;
    std::array<xcb_atom_t, atomCount> atoms_{};
    bool ready_ = false;
};

// A value typed UTF8_STRING is decoded as UTF-8 and one of another type as Latin-1. A null reply
// gives an empty string, which callers take as the sign to try the next property.
QString text(const xcb_get_property_reply_t* reply, xcb_atom_t utf8) {
    QByteArray trimmed = Connection::bytes(reply);
    // Some clients end the value with NULs.
    if (const qsizetype nul = trimmed.indexOf('\0'); nul >= 0) trimmed.truncate(nul);
    return reply && reply->type == utf8 ? QString::fromUtf8(trimmed) : QString::fromLatin1(trimmed);
}

// The name of the desktop entry `desktopId`, in the user's language where it has one.
QString desktopEntryName(const QString& desktopId) {
    const QString path = QStandardPaths::locate(QStandardPaths::ApplicationsLocation,
                                                desktopId + QStringLiteral(".desktop"));
    const auto bytes =
        path.isEmpty() ? std::nullopt : readWholeFile(QFile::encodeName(path).toStdString());
    if (!bytes) return {};
    const QString locale = QLocale().name();  // "de_DE"
    // Most specific first: for "de_DE" the keys tried are Name[de_DE], Name[de] and Name.
    const QStringList keys{QStringLiteral("Name[%1]").arg(locale),
                           QStringLiteral("Name[%1]").arg(locale.section(QLatin1Char('_'), 0, 0)),
                           QStringLiteral("Name")};
    std::map<QString, QString> found;
    bool inMainGroup = false;
    const QString text = QString::fromUtf8(QByteArray::fromStdString(*bytes));
    for (const QStringView rawLine : QStringTokenizer(text, QLatin1Char('\n'))) {
        const QString line = rawLine.trimmed().toString();
        if (line.startsWith(QLatin1Char('['))) {
            // Later groups, such as those for actions, have Name keys too, so reading stops at the
            // first header after the main group.
            if (inMainGroup) break;
            inMainGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (!inMainGroup || equals < 0) continue;
        const QString key = line.left(equals).trimmed();
        // emplace() keeps the first value when a key is repeated.
        if (keys.contains(key)) found.emplace(key, line.mid(equals + 1).trimmed());
    }
    for (const QString& key : keys) {
        // An empty translation counts as missing, so the search goes on to the next key.
        if (const auto it = found.find(key); it != found.end() && !it->second.isEmpty()) {
            return it->second;
        }
    }
    return {};
}

}  // namespace

X11DesktopLayer::X11DesktopLayer(QByteArray displayName) : displayName_(std::move(displayName)) {}

bool X11DesktopLayer::hasWindowManager() const {
    const Connection c(displayName_);
    if (!c.ok()) return false;
    // The window manager names a child window that names itself; a stale property left by a
    // window manager that has gone names a window that no longer does.
    const auto check = c.items(c.root(), netSupportingWmCheck);
    if (check.size() != 1) return false;
    const auto self = c.items(check[0], netSupportingWmCheck);
    if (self.size() != 1 || self[0] != check[0]) return false;
    // raise() depends on _NET_ACTIVE_WINDOW, so a window manager that does not announce it is
    // reported as absent.
    const auto supported = c.items(c.root(), netSupported);
    return std::find(supported.begin(), supported.end(), c.atom(netActiveWindow)) !=
           supported.end();
}

// Works in two passes: the first sends eight property requests for each window, the second
// collects the replies and builds the entries. With 30 windows, 240 requests are sent before the
// first wait, instead of one round trip for each of them.
std::vector<DesktopWindow> X11DesktopLayer::windows() const {
    const Connection c(displayName_);
    if (!c.ok()) return {};
    std::vector<std::uint32_t> ids = c.items(c.root(), netClientListStacking);
    // An absent or empty stacking list falls back to _NET_CLIENT_LIST, whose order is left as
    // received.
    if (ids.empty()) {
        ids = c.items(c.root(), netClientList);
    } else {
        std::reverse(ids.begin(), ids.end());  // the stacking list runs bottom to top
    }

    struct Requests {
        xcb_get_property_cookie_t pid, netName, name, wmClass, state, type, gtkId, kdeFile;
    };
    std::vector<Requests> requests;
    requests.reserve(ids.size());
    for (const std::uint32_t id : ids) {
        // The fields all have the same cookie type, so the compiler cannot notice a swap; the
        // order here must be that of Requests. Entry i belongs to ids[i].
        requests.push_back(
            {c.request(id, c.atom(netWmPid), XCB_ATOM_CARDINAL), c.request(id, c.atom(netWmName)),
             c.request(id, XCB_ATOM_WM_NAME), c.request(id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING),
             c.request(id, c.atom(netWmState), XCB_ATOM_ATOM),
             c.request(id, c.atom(netWmWindowType), XCB_ATOM_ATOM),
             c.request(id, c.atom(gtkApplicationId)), c.request(id, c.atom(kdeNetWmDesktopFile))});
    }

    // Names by desktop id, for this call only, so that several windows of one application read its
    // desktop entry once.
    std::map<QString, QString> names;
    std::vector<DesktopWindow> windows;
    const xcb_atom_t utf8 = c.atom(utf8String);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const Requests& r = requests[i];
        // Every reply is collected before a window can be skipped; one left behind would stay
        // queued in the connection until it closes.
        const auto pid = c.reply(r.pid);
        const auto netName = c.reply(r.netName);
        const auto name = c.reply(r.name);
        const auto wmClass = c.reply(r.wmClass);
        const auto state = c.reply(r.state);
        const auto type = c.reply(r.type);
        const auto gtkId = c.reply(r.gtkId);
        const auto kdeFile = c.reply(r.kdeFile);

        // Panels, docks, menus and the like are not windows to switch to.
        const auto types = Connection::items(type.get());
        // A window may list several types, and one normal or dialog type among them is enough to
        // keep it. A window without a type is kept too.
        if (!types.empty() && std::find_if(types.begin(), types.end(), [&](std::uint32_t t) {
                                  return t == c.atom(netWmWindowTypeNormal) ||
                                         t == c.atom(netWmWindowTypeDialog);
                              }) == types.end()) {
            continue;
        }

        DesktopWindow window;
        window.id = ids[i];
        const auto pids = Connection::items(pid.get());
        // The property is unsigned; 3000000000, for instance, would turn negative in an int32, so
        // such a value leaves pid at its default.
        if (!pids.empty() && pids[0] <= std::uint32_t(INT32_MAX)) {
            window.pid = std::int32_t(pids[0]);
        }
        window.title = text(netName.get(), utf8);
        // WM_NAME is the older property and serves only when _NET_WM_NAME is absent or empty.
        if (window.title.isEmpty()) window.title = text(name.get(), utf8);
        // WM_CLASS is two strings, each ended by a NUL: "xterm\0XTerm\0" splits into "xterm",
        // "XTerm" and an empty rest, that is instance, then class.
        const QList<QByteArray> classParts = Connection::bytes(wmClass.get()).split('\0');
        if (!classParts.isEmpty()) window.wmInstance = QString::fromLatin1(classParts.value(0));
        if (classParts.size() > 1) window.wmClass = QString::fromLatin1(classParts.value(1));
        window.desktopId = text(gtkId.get(), utf8);
        if (window.desktopId.isEmpty()) window.desktopId = text(kdeFile.get(), utf8);
        // The 8 is the length of ".desktop". The suffix has to go because desktopEntryName() adds
        // it again: "org.kde.kate.desktop" becomes "org.kde.kate".
        if (window.desktopId.endsWith(QStringLiteral(".desktop"))) window.desktopId.chop(8);
        const auto states = Connection::items(state.get());
        window.minimized =
            std::find(states.begin(), states.end(), c.atom(netWmStateHidden)) != states.end();

        if (!window.desktopId.isEmpty()) {
            auto found = names.find(window.desktopId);
            if (found == names.end()) {
                // An empty result is stored as well, so an id without a desktop entry is looked up
                // only once.
                found = names.emplace(window.desktopId, desktopEntryName(window.desktopId)).first;
            }
            window.applicationName = found->second;
        }
        // Without a name from a desktop entry, the class is used, and the instance when the class
        // is empty too.
        if (window.applicationName.isEmpty()) {
            window.applicationName = !window.wmClass.isEmpty() ? window.wmClass : window.wmInstance;
        }
        windows.push_back(std::move(window));
    }
    return windows;
}

// The checked request waits for the server's verdict, so a window that no longer exists gives
// false. True means the server accepted the request, not that the window manager has already
// restored the window.
bool X11DesktopLayer::unminimize(std::uint32_t window) const {
    const Connection c(displayName_);
    if (!c.ok()) return false;
    const xcb_void_cookie_t cookie = xcb_map_window_checked(c.get(), window);
    const Reply<xcb_generic_error_t> error(xcb_request_check(c.get(), cookie));
    return !error;
}

bool X11DesktopLayer::raise(std::uint32_t window) const {
    const Connection c(displayName_);
    // True from this method means the message went out on a working connection; whether the window
    // comes forward is up to the window manager.
    if (!c.ok()) return false;
    // Source indication 2: a pager, acting for the user.
    const bool sent = X11Requests::sendToRoot(c.get(), c.root(), window, c.atom(netActiveWindow),
                                              {2, c.serverTime(), XCB_WINDOW_NONE, 0, 0});
    // The connection is checked once more because it may have broken while the time was fetched or
    // the message sent.
    return sent && c.ok();
}

}  // namespace corvane
