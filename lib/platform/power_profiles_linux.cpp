// power-profiles-daemon over GDBus. Debian 12 ships 0.12, whose one name is
// net.hadess.PowerProfiles (later versions keep it beside org.freedesktop.UPower.PowerProfiles).
// The connection is a private one made from the system bus's address, never GIO's shared
// singleton, and is closed after each use. Calls are synchronous with a time limit; the
// callers run them on blocking threads. Switching goes through Properties.Set, which the
// daemon checks with polkit (action net.hadess.PowerProfiles.switch-profile).
#include "platform/power_profiles.hpp"

#include <gio/gio.h>

#include <memory>

namespace orvane::platform {
namespace {

constexpr const char* kService = "net.hadess.PowerProfiles";
constexpr const char* kObject = "/net/hadess/PowerProfiles";
constexpr const char* kProperties = "org.freedesktop.DBus.Properties";

struct Unref {
    void operator()(GDBusConnection* connection) const {
        g_dbus_connection_close_sync(connection, nullptr, nullptr);
        g_object_unref(connection);
    }
    void operator()(GVariant* value) const { g_variant_unref(value); }
    void operator()(GError* error) const { g_error_free(error); }
};
template <class T>
using Owned = std::unique_ptr<T, Unref>;

std::string message_of(GError* error) { return error && error->message ? error->message : "D-Bus call failed"; }

Result<Owned<GDBusConnection>> connect() {
    GError* raw = nullptr;
    char* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, &raw);
    if (!address) {
        Owned<GError> error(raw);
        return fail(message_of(raw));
    }
    GDBusConnection* connection =
        g_dbus_connection_new_for_address_sync(address,
                                               GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                    G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                               nullptr, nullptr, &raw);
    g_free(address);
    if (!connection) {
        Owned<GError> error(raw);
        return fail(message_of(raw));
    }
    g_dbus_connection_set_exit_on_close(connection, FALSE);
    return Owned<GDBusConnection>(connection);
}

int timeout_ms(std::chrono::milliseconds limit) { return int(limit.count()); }

// The value of one property of the service, or the call's error.
std::expected<Owned<GVariant>, Owned<GError>> get_property(GDBusConnection* bus, const char* name,
                                                           std::chrono::milliseconds limit) {
    GError* raw = nullptr;
    GVariant* reply =
        g_dbus_connection_call_sync(bus, kService, kObject, kProperties, "Get", g_variant_new("(ss)", kService, name),
                                    G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, timeout_ms(limit), nullptr, &raw);
    if (!reply)
        return std::unexpected(Owned<GError>(raw));
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    g_variant_unref(reply);
    return Owned<GVariant>(value);
}

// Whether the error is the bus's or the service's answer named by one of `names`.
template <std::size_t N>
bool is_remote_error(GError* error, const char* const (&names)[N]) {
    char* remote = g_dbus_error_get_remote_error(error);
    if (!remote)
        return false;
    bool found = false;
    for (const char* name : names)
        found = found || g_str_equal(remote, name);
    g_free(remote);
    return found;
}

// The bus's answers when nobody owns the service's name and none can be started for it.
constexpr const char* kNoService[] = {"org.freedesktop.DBus.Error.ServiceUnknown",
                                      "org.freedesktop.DBus.Error.NameHasNoOwner"};

bool names_missing_setting(GError* error) {
    static const char* const kMissing[] = {
        "org.freedesktop.DBus.Error.ServiceUnknown",  "org.freedesktop.DBus.Error.NameHasNoOwner",
        "org.freedesktop.DBus.Error.UnknownObject",   "org.freedesktop.DBus.Error.UnknownInterface",
        "org.freedesktop.DBus.Error.UnknownMethod",   "org.freedesktop.DBus.Error.UnknownProperty",
        "org.freedesktop.DBus.Error.PropertyReadOnly"};
    return is_remote_error(error, kMissing);
}

}  // namespace

Result<std::optional<PowerProfiles>> read_power_profiles(std::chrono::milliseconds limit) {
    // No system bus to reach is a machine without the service, like a bus where nobody owns it.
    auto bus = connect();
    if (!bus)
        return std::nullopt;
    auto active = get_property(bus->get(), "ActiveProfile", limit);
    if (!active && is_remote_error(active.error().get(), kNoService))
        return std::nullopt;
    if (!active)
        return fail(message_of(active.error().get()));
    if (!g_variant_is_of_type(active->get(), G_VARIANT_TYPE_STRING))
        return fail("ActiveProfile is not a string");
    PowerProfiles profiles{g_variant_get_string(active->get(), nullptr), {}};

    auto offered = get_property(bus->get(), "Profiles", limit);
    if (!offered)
        return fail(message_of(offered.error().get()));
    if (!g_variant_is_of_type(offered->get(), G_VARIANT_TYPE("aa{sv}")))
        return fail("Profiles is not a list");
    GVariantIter entries;
    g_variant_iter_init(&entries, offered->get());
    for (GVariant* entry; (entry = g_variant_iter_next_value(&entries));) {
        Owned<GVariant> owned(entry);
        const char* name = nullptr;
        if (g_variant_lookup(entry, "Profile", "&s", &name))
            profiles.offered.emplace_back(name);
    }
    return profiles;
}

std::expected<void, ProfileError> set_power_profile(std::string_view profile, std::chrono::milliseconds limit) {
    auto bus = connect();
    if (!bus)
        return std::unexpected(ProfileError{ProfileFailure::unreachable, bus.error().text});
    const std::string name(profile);
    GError* raw = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        bus->get(), kService, kObject, kProperties, "Set",
        g_variant_new("(ssv)", kService, "ActiveProfile", g_variant_new_string(name.c_str())), nullptr,
        G_DBUS_CALL_FLAGS_NONE, timeout_ms(limit), nullptr, &raw);
    if (reply) {
        g_variant_unref(reply);
        return {};
    }
    Owned<GError> error(raw);
    return std::unexpected(ProfileError{
        names_missing_setting(raw) ? ProfileFailure::unsupported : ProfileFailure::refused, message_of(raw)});
}

}  // namespace orvane::platform
