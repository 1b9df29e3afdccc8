// A web-process extension for the preview tests: a web process that loads it does not start
// until it gets a shared lock on the file named by the initialization data. The test holds
// the lock exclusively to make a fresh web process as slow to start as it likes, and lets
// go once it has seen what it waits for; with the lock free the extension does nothing.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <webkit2/webkit-web-extension.h>

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension*,
                                                                               const GVariant* data) {
    auto* variant = const_cast<GVariant*>(data);
    if (!variant || !g_variant_is_of_type(variant, G_VARIANT_TYPE_STRING))
        return;
    int fd = open(g_variant_get_string(variant, nullptr), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    flock(fd, LOCK_SH);
    close(fd);
}
